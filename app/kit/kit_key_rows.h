#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLayout;
class QWidget;

// Widgets made after the screen around them come last in the window's Tab order. These put them
// where they stand: `root` and the widgets in it follow `before`, in the order they were made,
// and the last of them is answered;
[[nodiscard]] QWidget* placeStopsAfter(QWidget* before, QWidget* root);
// the layout's widgets, in layout order, take the place of `place`.
void placeInTabOrder(QWidget* place, const QLayout* layout);

// What a row does from the keyboard: Enter opens or chooses it, Space ticks it. Either may be
// left out; Enter then ticks.
struct KeyRowActions
{
    std::function<void()> open;
    std::function<void()> tick;
};

// A list of rows worked from the keyboard: the list is one Tab stop, placed where `place` stands
// (its scroll area, or the first widget under the rows); Up and Down (Home and End) move between
// rows, the focused row is scrolled into view, Enter and Space act on it. An entry field above
// the list (its search) hands Down to the first row and takes Up back from it. Laid out as a
// grid (`setColumns`), Left and Right move along a row and Up and Down across the columns.
class KeyRowList : public QObject
{
public:
    // A scroll area as the place holds the rows and takes no focus of its own.
    explicit KeyRowList(QWidget* place);

    void setEntry(QWidget* entry);
    // The rows stand in a grid this many to a row, left to right; asked at each key, as the grid
    // may have reflowed.
    void setColumns(std::function<int()> columns);
    // Before the rows are built anew; a row that had focus gives it to the new row at its place.
    void clear();
    void add(QWidget* row, KeyRowActions actions);

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] QWidget* row(int index) const;
    // The row that takes Tab focus: the last focused, else the first.
    [[nodiscard]] int current() const { return m_current; }
    void focusRow(int index);
    // Enter or Space on the row at the index, as its keys would.
    void open(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        QPointer<QWidget> row;
        KeyRowActions actions;
    };
    [[nodiscard]] int indexOf(const QObject* row) const;
    [[nodiscard]] int columns() const;
    // Where an arrow key goes from the row at `index`: a row's index, -1 for the entry above, or
    // `index` itself when it goes nowhere; none for a key that is no arrow of this list.
    [[nodiscard]] std::optional<int> step(int index, int key) const;
    void makeCurrent(int index);

    QWidget* m_place;
    QPointer<QWidget> m_entry;
    std::function<int()> m_columns;
    std::vector<Entry> m_rows;
    int m_current = 0;
    bool m_refocus = false;
    // The last widget of the rows placed so far, in Tab order.
    QPointer<QWidget> m_lastPlaced;
};
