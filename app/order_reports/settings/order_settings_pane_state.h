#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

// The owner's order form defaults: read once when the pane opens, saved on request. Save stays
// refused until a load succeeded, so a failed read never writes the built-in defaults over the
// stored prefix, terms and footer.
class OrderSettingsPaneState : public QObject
{
    Q_OBJECT

public:
    explicit OrderSettingsPaneState(SectionContext context, QObject* parent = nullptr);
    ~OrderSettingsPaneState() override;

    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void close();

    // The settings document as a save sends it.
    [[nodiscard]] Json body() const;
    [[nodiscard]] bool canSave() const { return m_loaded && !m_loading && !m_saving && !m_closed; }

    QString entryMode = QStringLiteral("pack");
    QString pdfLayout = QStringLiteral("size_grid");
    QString rateSource = QStringLiteral("catalogue");
    QString numberPrefix = QStringLiteral("SO");
    QString terms;
    QString jurisdictionNote;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return m_loadError; }

signals:
    void changed();
    void notice(const QString& text);

private:
    SectionContext m_context;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;
    bool m_closed = false;
    std::optional<QString> m_loadError;
};
