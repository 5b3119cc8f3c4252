#pragma once

#include "api/json.h"

#include <QWidget>

#include <array>
#include <vector>

class CatalogueBrowserState;
class QCheckBox;
class QToolButton;
class QVBoxLayout;

// The table's columns, in order; the tick column has no width without ticking.
enum class ListColumn
{
    Tick,
    Info,
    Attributes,
    Stock,
    Rate,
    Terms,
    Description,
    Open,
};
inline constexpr int kListColumnCount = 8;

struct ListColumnBox
{
    int left = 0;
    int width = 0;

    [[nodiscard]] bool operator==(const ListColumnBox&) const = default;
};
using ListColumnBoxes = std::array<ListColumnBox, kListColumnCount>;

// Where each column of the table stands when the table is `width` wide.
[[nodiscard]] ListColumnBoxes catalogueListColumns(int width, bool tickColumn);

// What a row shows beside the record: the user's permissions, ticking and the audience labels.
struct ListGates
{
    bool canSelect = false;
    bool rates = false;
    bool stock = false;
    bool notes = false;
    QString audiences;

    [[nodiscard]] bool operator==(const ListGates&) const = default;
};
[[nodiscard]] ListGates listGatesOf(const CatalogueBrowserState& state);

// One article of the detailed list, as a table row or a stacked card. Rebuilt only when its
// record or the gates change; the tick is set apart, so ticking never rebuilds it.
class ListEntry : public QWidget
{
    Q_OBJECT

public:
    ListEntry(CatalogueBrowserState& state, QWidget* parent = nullptr);

    void present(const Json& record, const ListGates& gates);
    void setTicked(bool ticked);
    [[nodiscard]] bool ticked() const { return m_ticked; }
    [[nodiscard]] const Json& article() const { return m_record; }
    [[nodiscard]] QString articleId() const;
    [[nodiscard]] QCheckBox* tickBox() const { return m_tick; }
    [[nodiscard]] QToolButton* openButton() const { return m_open; }

protected:
    virtual void build() = 0;
    virtual void tickShown() {}
    // Ticks or unticks the article through the page's selection.
    void toggle();
    [[nodiscard]] QCheckBox* makeTick(QWidget* parent);
    [[nodiscard]] QToolButton* makeOpen(QWidget* parent);

    CatalogueBrowserState& m_state;
    Json m_record;
    ListGates m_gates;
    bool m_built = false;
    bool m_ticked = false;
    QCheckBox* m_tick = nullptr;
    QToolButton* m_open = nullptr;
};

// A row of the table: the cells placed in the columns, at least 108 high; a click outside the
// open button toggles the tick when ticking is offered.
class ListTableRow : public ListEntry
{
    Q_OBJECT

public:
    using ListEntry::ListEntry;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void build() override;
    void tickShown() override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Cell
    {
        QWidget* widget;
        ListColumn column;
        Qt::Alignment alignment;
    };
    void place();
    // Cell heights at a width; text layout is the dear part of a row, so the last width is kept.
    const std::vector<int>& measure(int width) const;
    void forget();

    std::vector<Cell> m_cells;
    bool m_pressed = false;
    mutable int m_measuredWidth = -1;
    mutable std::vector<int> m_measured;
};

// The table's heading: a tick box for all rows when ticking is offered, then the sort menus.
class ListTableHeading : public QWidget
{
    Q_OBJECT

public:
    ListTableHeading(CatalogueBrowserState& state, const ListGates& gates, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* tickBox() const { return m_tick; }
    // Ticked when every row is ticked, a dash when only some are.
    void showTicks(int ticked, int rows);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void tickAllPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    bool m_tickColumn;
    QCheckBox* m_tick = nullptr;
    std::array<QWidget*, kListColumnCount> m_cells{};
};

// The table's box: white with the border and corners, the heading band, ticked rows marked and
// hairlines between rows; the heading and rows stack inside it.
class ListTableFrame : public QWidget
{
    Q_OBJECT

public:
    explicit ListTableFrame(QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

// A card of the narrow list: tick, article and open button, then attributes, description,
// stock, rate and terms, one under the other.
class ListStackedCard : public ListEntry
{
    Q_OBJECT

public:
    ListStackedCard(CatalogueBrowserState& state, QWidget* parent = nullptr);

protected:
    void build() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};
