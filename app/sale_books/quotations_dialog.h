#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include "kit/kit_dialog.h"
#include "kit/section_registry.h"

#include <QWidget>

class QPushButton;

struct AmountRowOptions
{
    bool bold = false;
};

// One row of a totals block: the label at the left, `money` of the amount at the right.
[[nodiscard]] QWidget* amountRow(const QString& label, qint64 paise, AmountRowOptions options = {},
                                 QWidget* parent = nullptr);

// The read-only dialog of one saved quotation, with "Export PDF". It deletes itself on closing.
class QuoteDialog : public DialogFrame
{
    Q_OBJECT

public:
    QuoteDialog(const SectionContext& context, Json quote, QWidget* window);

    [[nodiscard]] QPushButton* exportButton() const { return m_export; }
    // Writes the PDF, tells where, and shows its folder; the dialog stays open.
    QCoro::Task<void> exportPdf();

private:
    SectionContext m_context;
    Json m_quote;
    QPushButton* m_export;
    bool m_busy = false;
};

// Shows the quotation dialog over the host's window; finishes when it closes.
QCoro::Task<void> showQuote(SectionContext context, QWidget* host, Json quote);
// The creation flow: reads articles and customers, opens the quotation editor and, once a
// quotation was saved, shows it in the Quotations section.
QCoro::Task<void> createQuote(SectionContext context, QWidget* host);
// Whether the creation is offered (the editor exists) and allowed.
[[nodiscard]] bool quoteCreationOffered();
[[nodiscard]] bool canCreateQuote(const SectionContext& context);
