#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

// The editor of one sale book voucher: a new one, or `existing` loaded for editing. Its owner
// shows it in place and removes it after `saved` or `closeRequested`.
class SaleBookComposer : public QWidget
{
    Q_OBJECT

public:
    SaleBookComposer(SectionContext context, std::optional<Json> existing, QWidget* parent = nullptr);

signals:
    // The voucher was saved (the workspace-changed word has gone out).
    void saved();
    // The user left without saving.
    void closeRequested();

private:
    SectionContext m_context;
};

// The composer for a new voucher in a dialog over `page` that a click outside does not close:
// true when a voucher was saved, false otherwise (at once when the page is gone).
QCoro::Task<bool> openSaleBookForm(SectionContext context, QWidget* page);
