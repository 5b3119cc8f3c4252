#pragma once

#include "api/json.h"

#include <QWidget>

#include <vector>

class CatalogueBrowserState;

// The detailed list: a table with sort headings when at least 1000 wide and the text is not
// scaled past 19 points, else one stacked card per article.
class CatalogueDetailedList : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogueDetailedList(CatalogueBrowserState& state, QWidget* parent = nullptr);

    void setItems(const std::vector<Json>& items);
    // True while the list is drawn as a table.
    [[nodiscard]] bool tableForm() const { return m_table; }

private:
    CatalogueBrowserState& m_state;
    std::vector<Json> m_items;
    bool m_table = false;
};
