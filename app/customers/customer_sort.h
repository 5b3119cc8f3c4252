#pragma once

#include "api/json.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class Dropdown;

// A customer sort key as it is stored and sent, and the label the picker shows.
struct CustomerSortKey
{
    const char* key;
    const char* label;
};

// The seven keys in the picker's order.
[[nodiscard]] const std::vector<CustomerSortKey>& customerSortKeys();
[[nodiscard]] bool isCustomerSortKey(const QString& key);
// The label of a key; empty for a key that is not one of the seven.
[[nodiscard]] QString customerSortLabel(const QString& key);

// Natural order of two texts, trimmed and lower-cased: digit runs as whole numbers, other runs by
// UTF-16 code units, fewer runs first. Negative, zero or positive.
[[nodiscard]] int customerTextCompare(const QString& a, const QString& b);
// The company when it holds more than blanks (as written), else the contact.
[[nodiscard]] QString customerDisplayName(const Json& customer);
// The same records in the order of the key; an unknown key orders by display name. Ties fall to
// display name, contact and id, ascending whatever the key.
[[nodiscard]] std::vector<Json> sortedCustomers(const std::vector<Json>& customers, const QString& key);
// The same order as positions into the records, for a caller that copies only some of them.
[[nodiscard]] std::vector<std::size_t> customerOrder(const std::vector<const Json*>& customers, const QString& key);

// The sort drop-down: "Sort customers" with a sort mark, the seven labels, 270 wide. It keeps no
// state of its own: the owner holds the key and sets it again after `onChanged`.
class CustomerSortPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 270;

    CustomerSortPicker(const QString& value, std::function<void(const QString& key)> onChanged,
                       QWidget* parent = nullptr);

    [[nodiscard]] const QString& value() const { return m_value; }
    void setValue(const QString& value);
    [[nodiscard]] Dropdown* dropdown() const { return m_dropdown; }

private:
    QString m_value;
    std::function<void(const QString&)> m_onChanged;
    Dropdown* m_dropdown;
};
