/*
 * Turns a Text value into a reference to the form's own string, so callers read and write fields
 * by enum value.
 */
#include "orders/composer/order_composer_form.h"

QString& OrderComposerForm::text(Text field)
{
    switch (field) {
    case Text::Number: return numberCtrl;
    case Text::Reference: return referenceCtrl;
    case Text::Salesman: return salesmanCtrl;
    case Text::OrderBy: return orderByCtrl;
    case Text::Agent: return agentCtrl;
    case Text::Transport: return transportCtrl;
    case Text::CreditDays: return creditDaysCtrl;
    case Text::Gstin: return gstinCtrl;
    case Text::Address: return addressCtrl;
    case Text::Discount: return discountCtrl;
    case Text::Notes: return notesCtrl;
    case Text::Terms: return termsCtrl;
    case Text::EntryMode: return entryMode;
    case Text::PaymentTerms: return paymentTerms;
    case Text::PdfLayout: return pdfLayout;
    }
    // The switch has no default, so a compiler can warn when a new Text value lacks its case.
    Q_UNREACHABLE();
}

const QString& OrderComposerForm::text(Text field) const
{
    // Shares the switch above; the result is const again and nothing is written.
    return const_cast<OrderComposerForm&>(*this).text(field);
}
