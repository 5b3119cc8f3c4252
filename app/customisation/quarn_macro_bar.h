#pragma once

#include "api/json.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class SalesApi;
class WrapRow;

// One quick macro as a host offers it: the chip's text and the text it hands over.
struct QuarnMacro
{
    QString label;
    QString text;
};

// The runtime document's macros for a host's scope, in the document's order: those of the
// scope (in any letter case, blanks around ignored) and those for all scopes.
[[nodiscard]] std::vector<QuarnMacro> offeredQuarnMacros(const Json& runtime, const QString& scope);

// A row of quick-macro chips above a text field; a tap hands the macro's text to the host
// unchanged. Takes no room while it has nothing to offer.
class QuarnMacroBar : public QWidget
{
    Q_OBJECT

public:
    QuarnMacroBar(SalesApi* api, QString scope, std::function<void(const QString& text)> onMacro, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<QuarnMacro>& macros() const { return m_macros; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void loadingEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    void rebuild();

    QPointer<SalesApi> m_api;
    QString m_scope;
    std::function<void(const QString&)> m_onMacro;
    std::vector<QuarnMacro> m_macros;
    WrapRow* m_row = nullptr;
    bool m_loadStarted = false;
    bool m_loaded = false;
};
