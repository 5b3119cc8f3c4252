#pragma once

#include "api/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class CatalogueBrowserState;
class ListEntry;
class ListTableHeading;
class QCheckBox;
class QVBoxLayout;

// The table needs this much width, and 14-point text scaled by the user's setting may grow to at most 19.
[[nodiscard]] bool catalogueListIsTable(int width, qreal textScale);
// The user's text scaling as the desktop gives it to this widget's screen (1 at 96 dots per inch).
[[nodiscard]] qreal catalogueTextScale(const QWidget* widget);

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

    // What the list holds now, for the page and its tests.
    [[nodiscard]] int rowCount() const { return int(m_order.size()); }
    [[nodiscard]] ListEntry* row(const QString& id) const;
    // The heading's tick box for all rows: only in the table with ticking.
    [[nodiscard]] QCheckBox* headingTick() const;
    // The text scale the form follows; by default the screen's.
    void setTextScale(qreal scale);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseForm();
    void buildForm();
    void placeHeading();
    void refreshTicks();
    void tickAllRows();
    [[nodiscard]] QString headingSignature() const;
    [[nodiscard]] QVBoxLayout* rowsLayout() const;

    CatalogueBrowserState& m_state;
    std::vector<Json> m_items;
    bool m_table = false;
    std::optional<qreal> m_textScale;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    ListTableHeading* m_heading = nullptr;
    QString m_headingSignature;
    std::vector<ListEntry*> m_order;
};
