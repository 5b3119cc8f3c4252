/*
 * Builds a picker without content and answers a bare widget for the chips.
 */
#include "sharing/recipient_picker.h"

// Placeholder bodies until the picker lands.
struct CatalogueRecipientPicker::State {};

CatalogueRecipientPicker::CatalogueRecipientPicker(SalesApi*, ChosenCustomers&, std::function<void()>, bool, QWidget* parent)
    : QWidget(parent), m_state(new State)
{
}
// State is only declared in the header, so it must be deleted here, where its definition is known.
CatalogueRecipientPicker::~CatalogueRecipientPicker() { delete m_state; }

QWidget* catalogueRecipientChips(const std::vector<Json>&, const std::optional<QString>&, std::function<void(const Json&)>,
                                 std::function<void(const QString&)>, const CatalogueRecipients*, int, QWidget* parent)
{
    return new QWidget(parent);
}
