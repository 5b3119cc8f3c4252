/*
 * Declares the panel that ties the order forms widgets to their state object, which it exposes
 * together with the search field.
 */
#pragma once

#include "api/json.h"
#include "kit/kit_panel.h"

#include <functional>

class InputField;
class KeyRowList;
class KitPager;
class NabruProgress;
class OrderFormsPanelState;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// One customer's order forms, searchable and paged; tapping a row hands its record to `onOpen`.
class OrderFormsPanel : public Panel
{
    Q_OBJECT

public:
    OrderFormsPanel(SalesApi& api, QString customerId, std::function<void(const Json& order)> onOpen,
                    QWidget* parent = nullptr);
    ~OrderFormsPanel() override;

    [[nodiscard]] OrderFormsPanelState& state() const { return *m_state; }
    [[nodiscard]] InputField* searchField() const { return m_search; }

private:
    void redraw();

    // Created with the panel as its parent, which deletes it; the destructor closes it first.
    OrderFormsPanelState* m_state;
    // May be empty; a tap then does nothing.
    std::function<void(const Json&)> m_onOpen;
    InputField* m_search;
    QPushButton* m_clear;
    NabruProgress* m_progress;
    QLabel* m_error;
    QVBoxLayout* m_rows;
    KeyRowList* m_keys;
    KitPager* m_paging;
};
