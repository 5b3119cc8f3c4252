#pragma once

#include "kit/section_registry.h"

#include "api/json.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QuarnStudioState;

// The Nabru Quarn section's page: the workspace's customisation in five tabs (extensions, custom
// fields, quick macros, rules, sealed packs), each change one request whose answer is shown.
class QuarnStudio : public QWidget
{
    Q_OBJECT

public:
    explicit QuarnStudio(const SectionContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QuarnStudioState& state() const { return *m_state; }
    [[nodiscard]] QTabBar* tabs() const { return m_tabs; }

signals:
    // Every card of the tab is there.
    void tabBuilt(int tab);

private:
    void rebuild();
    void showTab(int tab);
    void showBusy();
    // Adds what `makers` make to the column a short turn at a time, then tells tabBuilt.
    void fill(QWidget* column, std::vector<std::function<QWidget*()>> makers, int tab);
    [[nodiscard]] QWidget* extensionsTab();
    [[nodiscard]] QWidget* customFieldsTab();
    [[nodiscard]] QWidget* macrosTab();
    [[nodiscard]] QWidget* rulesTab();
    [[nodiscard]] QWidget* packsTab();
    void removeEntry(const QString& kind, const QString& name, const QString& path, const QString& okMessage);
    void switchEntry(const QString& path, bool enabled);

    SectionContext m_context;
    QuarnStudioState* m_state;
    QVBoxLayout* m_layout;
    QWidget* m_frame = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_bodies = nullptr;
    QWidget* m_progress = nullptr;
    int m_tab = 0;
    // What the page was last built from: a change of anything else than the busy flag builds it again.
    struct Shown
    {
        Json document;
        QString error;
        bool loading = false;
        bool view = false;
        bool manage = false;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
};
