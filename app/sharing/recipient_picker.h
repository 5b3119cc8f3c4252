#pragma once

#include "api/json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CatalogueRecipients;
class SalesApi;

// Chosen customers by customer id text, in the order chosen; owned by the share dialog.
using ChosenCustomers = std::vector<std::pair<QString, Json>>;

// The customer chooser of the share dialog's first stage: searchable, filterable, paged. It edits
// the dialog's chosen customers in place and calls onChanged after every change.
class CatalogueRecipientPicker : public QWidget
{
public:
    CatalogueRecipientPicker(SalesApi* api, ChosenCustomers& selected, std::function<void()> onChanged,
                             bool allowMultiple, QWidget* parent = nullptr);
    ~CatalogueRecipientPicker() override;

private:
    struct State;
    State* m_state;
};

// The row of chips naming the chosen recipients, with each row's progress when recipients are
// given and itemCount is above 0.
QWidget* catalogueRecipientChips(const std::vector<Json>& entries, const std::optional<QString>& activeId,
                                 std::function<void(const Json&)> onOpen, std::function<void(const QString&)> onRemove,
                                 const CatalogueRecipients* recipients, int itemCount, QWidget* parent);
