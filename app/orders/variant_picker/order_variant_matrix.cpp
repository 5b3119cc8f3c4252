/*
 * Shows sizes against colours as a grid of tickable, countable cells and completes with the order
 * lines made from it. m_state holds the data; the widgets pass clicks and typed text to it and are
 * redrawn from it. A tick or arrow redraws its cell through refreshCell(), select-all redraws
 * every cell, and adding sizes or colours replaces the grid through rebuildGrid(). Each path ends
 * in refreshTotals(), which updates the texts and the apply button and lets fitGrid() set the
 * grid's height. Cells are found again by object names built from the state's key for the pair.
 */
#include "orders/variant_picker/order_variant_matrix.h"

#include "api/values.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "api/order_quantity.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMatrixWidth = 840;
constexpr int kMostHeight = 740;
constexpr int kWindowInset = Space::ml;
constexpr int kColumnWidth = 118;
constexpr int kRowHeight = 44;
constexpr int kFieldWidth = 170;
// Half the difference between a field's box and a button's height.
constexpr int kButtonRise = Space::xxs;
constexpr int kArrowMark = 14;
// Room for the heading row and one row of cells, 88 in all; fitGrid() never goes below it.
constexpr int kLeastGrid = kRowHeight * 2;
constexpr int kBodyGap = Space::ml;

// One cell of the grid: its fill, and the thin lines on its right and bottom (the grid itself
// draws the left and top ones).
class MatrixCell : public QWidget
{
public:
    MatrixCell(QRgb fill, QWidget* parent) : QWidget(parent), m_fill(fill)
    {
        setFixedSize(kColumnWidth, kRowHeight);
    }

    void setFill(QRgb fill)
    {
        // Select-all and a rebuild refresh every cell, so a cell whose fill stays the same skips
        // the repaint.
        if (fill == m_fill) return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), tone(m_fill));
        painter.setPen(tone(Palette::border));
        // Pixels count from zero: in a cell of 118 by 44 the right line stands at x 117 and the
        // bottom one at y 43.
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }

private:
    QRgb m_fill;
};

QLabel* cellText(const QString& text, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(nabruFont(TextSize::label, weight));
    setTextColor(label, tone(Palette::text));
    // The columns have a fixed width, so the tooltip is where a text that is cut off can be read
    // whole.
    label->setToolTip(text);
    return label;
}

MatrixCell* headingCell(const QString& text, QRgb fill, QWidget* parent)
{
    auto* cell = new MatrixCell(fill, parent);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(Space::sm, 0, Space::sm, 0);
    QLabel* label = cellText(text, Weight::bold, cell);
    // Takes the text's own width out of the layout, so a long heading is cut inside its cell.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label);
    return cell;
}

QToolButton* arrowButton(CatalogueMark mark, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(catalogueIcon(mark, tone(Palette::primary)));
    button->setIconSize(QSize(kArrowMark, kArrowMark));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    // The arrows can be reached with Tab, but a click on one does not take the focus.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The kit's dialog header with the title at another size and a button before the close button.
void dressHeader(DialogFrame& dialog, const QString& title, qreal titleSize, QPushButton* extra)
{
    // The header is reached as the parent of the close button, and its first direct label is taken
    // to be the title. Both depend on how DialogFrame builds its header, so a change there must be
    // matched here.
    QWidget* header = dialog.closeButton()->parentWidget();
    const auto labels = header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (!labels.isEmpty()) {
        labels.first()->setText(title);
        labels.first()->setObjectName(QStringLiteral("matrix-title"));
        styleLabel(labels.first(), tone(Palette::text), nabruFont(titleSize, Weight::bold, -0.7), 1.18);
    }
    if (auto* row = qobject_cast<QHBoxLayout*>(header->layout())) {
        // indexOf() gives -1 when the close button is not an item of this row. The button then
        // goes to the front, since insertWidget() would put a negative index at the end.
        const int at = row->indexOf(dialog.closeButton());
        row->insertWidget(std::max(0, at), extra, 0, Qt::AlignTop);
    }
}

}  // namespace

// The base is built before m_state, so args.entryMode is read before args is moved from. The title
// comes from m_state and cannot be given to the base yet; dressHeader() sets it below.
OrderVariantMatrixDialog::OrderVariantMatrixDialog(OrderVariantMatrixArgs args, QWidget* window)
    : DialogFrame(QString(), OrderVariantMatrixDialogState::captionFor(args.entryMode), new QWidget, nullptr, window),
      m_state(std::move(args))
{
    setObjectName(QStringLiteral("variant-matrix"));
    setWindowTitle(m_state.title());
    setPreferredWidth(kMatrixWidth);
    m_selectAll = outlinedButton(m_state.selectAllLabel());
    m_selectAll->setObjectName(QStringLiteral("matrix-select-all"));
    dressHeader(*this, m_state.title(), TextSize::figure, m_selectAll);
    closeButton()->setObjectName(QStringLiteral("matrix-close"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_state.toggleAll();
        // Select-all changes counts but no rows or columns, so the cells are redrawn in place and
        // the grid is kept.
        for (const QString& color : std::as_const(m_state.colors))
            for (const QString& size : std::as_const(m_state.sizes)) refreshCell(size, color);
        refreshTotals();
    });

    auto* layout = column(body(), kBodyGap);
    layout->addWidget(buildEntryRow());

    m_gridArea = new QScrollArea(body());
    m_gridArea->setObjectName(QStringLiteral("matrix-grid-area"));
    m_gridArea->setFrameShape(QFrame::NoFrame);
    // The grid keeps its own fixed size and scrolls; a resizable widget would be stretched to the
    // area.
    m_gridArea->setWidgetResizable(false);
    m_gridArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette white = m_gridArea->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    m_gridArea->setPalette(white);
    m_gridArea->viewport()->setPalette(white);
    // The viewport shows beside and below a small grid, so it is filled with the surface colour.
    m_gridArea->viewport()->setAutoFillBackground(true);
    layout->addWidget(m_gridArea);

    m_outside = caption(QString(), body());
    m_outside->setObjectName(QStringLiteral("matrix-outside"));
    layout->addWidget(m_outside);
    m_room = new QLabel(body());
    m_room->setObjectName(QStringLiteral("matrix-room"));
    m_room->setWordWrap(true);
    styleLabel(m_room, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    layout->addWidget(m_room);

    auto* actions = new DialogActions;
    m_selected = caption(QString(), actions);
    m_selected->setObjectName(QStringLiteral("matrix-selected"));
    m_selected->setWordWrap(false);
    actions->layout()->addWidget(m_selected);
    m_cancel = actions->add(textButton(QStringLiteral("Cancel")));
    m_cancel->setObjectName(QStringLiteral("matrix-cancel"));
    m_apply = actions->add(filledButton(QStringLiteral("Apply matrix")));
    m_apply->setObjectName(QStringLiteral("matrix-apply"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // The state is asked again at the click, and the visibility test keeps a second click from
        // accepting a dialog that has closed.
        if (m_state.canApply() && isVisible()) accept();
    });
    setActions(actions);

    // Comes last, because it ends in refreshTotals() and fitGrid(), which use the notes, the
    // selected text, the apply button and the entry row created above.
    rebuildGrid();
}

QWidget* OrderVariantMatrixDialog::buildEntryRow()
{
    m_entryRow = new QWidget(body());
    auto* row = new QHBoxLayout(m_entryRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::sm);
    // Builds one field with its add button; a click and Enter in the field call the same member
    // function.
    const auto field = [this, row](const QString& label, const QString& hint, const QString& name,
                                   const QString& buttonText, void (OrderVariantMatrixDialog::*add)()) {
        // The :: is needed because the variable being declared hides the kit function of the same
        // name.
        InputField* input = ::input(label, {.hint = hint}, m_entryRow);
        input->setObjectName(name);
        input->setFixedWidth(kFieldWidth);
        QPushButton* button = outlinedButton(buttonText, m_entryRow);
        button->setObjectName(name + QStringLiteral("-add"));
        connect(button, &QPushButton::clicked, this, add);
        connect(input->lineEdit(), &QLineEdit::returnPressed, this, add);
        // The button stands on the middle of the field's box, not of the field with its label room.
        auto* holder = new QWidget(m_entryRow);
        auto* lift = new QVBoxLayout(holder);
        // The bottom margin lifts the button, as field and holder are both aligned to the bottom
        // of the row.
        lift->setContentsMargins(0, 0, 0, kButtonRise);
        button->setParent(holder);
        lift->addWidget(button);
        row->addWidget(input, 0, Qt::AlignBottom);
        row->addWidget(holder, 0, Qt::AlignBottom);
        return input;
    };
    m_sizeField = field(QStringLiteral("Add size(s)"), QStringLiteral("6XL or 26 TO 36"), QStringLiteral("matrix-size"),
                        QStringLiteral("+ Size"), &OrderVariantMatrixDialog::addSizes);
    row->addSpacing(Space::m);
    m_colorField = field(QStringLiteral("Add colour(s)"), QStringLiteral("Red, Olive"), QStringLiteral("matrix-colour"),
                         QStringLiteral("+ Colour"), &OrderVariantMatrixDialog::addColors);
    row->addStretch(1);
    connect(m_sizeField, &InputField::textChanged, this, [this](const QString& text) { m_state.sizeText = text; });
    connect(m_colorField, &InputField::textChanged, this, [this](const QString& text) { m_state.colorText = text; });
    return m_entryRow;
}

void OrderVariantMatrixDialog::addSizes()
{
    // The state works on its own sizeText, so the field is copied in first. Afterwards the field
    // takes back whatever addMatrixSize() left there, and the grid is built again even if the
    // sizes did not change.
    m_state.sizeText = m_sizeField->text();
    m_state.addMatrixSize();
    m_sizeField->setText(m_state.sizeText);
    rebuildGrid();
}

void OrderVariantMatrixDialog::addColors()
{
    m_state.colorText = m_colorField->text();
    m_state.addMatrixColor();
    m_colorField->setText(m_state.colorText);
    rebuildGrid();
}

QWidget* OrderVariantMatrixDialog::cell(const QString& size, const QString& color) const
{
    // Gives nullptr before the first grid exists and for a pair that has no cell in it.
    return m_grid ? m_grid->findChild<QWidget*>(QStringLiteral("matrix-cell-") +
                                                 OrderVariantMatrixDialogState::cellKey(size, color))
                  : nullptr;
}

void OrderVariantMatrixDialog::rebuildGrid()
{
    // Noted before the swap, because a new widget would otherwise show from its top left corner
    // after each added size or colour.
    const QPoint scrolled(m_gridArea->horizontalScrollBar()->value(), m_gridArea->verticalScrollBar()->value());
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("matrix-grid"));
    QPalette lines = grid->palette();
    lines.setColor(QPalette::Window, tone(Palette::border));
    grid->setPalette(lines);
    grid->setAutoFillBackground(true);
    auto* table = new QGridLayout(grid);
    // The grid is filled with the border colour, and this margin lets it show through as the left
    // and top lines.
    table->setContentsMargins(Size::line, Size::line, 0, 0);
    table->setSpacing(0);
    // Ties the grid to the sum of its cells. Three sizes and two colours make 4 columns and 3
    // rows, 472 by 132 plus the margin line.
    table->setSizeConstraint(QLayout::SetFixedSize);

    table->addWidget(headingCell(QStringLiteral("Colour \\ Size"), Palette::matrixHeading, grid), 0, 0);
    // Row 0 and column 0 hold the headings, so the pair of size c and colour r sits at row r + 1,
    // column c + 1.
    for (int c = 0; c < m_state.sizes.size(); ++c)
        table->addWidget(headingCell(OrderVariantMatrixDialogState::sizeHeading(m_state.sizes[c]), Palette::matrixHeading,
                                     grid),
                         0, c + 1);
    for (int r = 0; r < m_state.colors.size(); ++r) {
        const QString color = m_state.colors[r];
        table->addWidget(headingCell(OrderVariantMatrixDialogState::colorHeading(color), Palette::surface, grid), r + 1, 0);
        for (int c = 0; c < m_state.sizes.size(); ++c) {
            const QString size = m_state.sizes[c];
            const QString key = OrderVariantMatrixDialogState::cellKey(size, color);
            auto* cell = new MatrixCell(Palette::surface, grid);
            // refreshCell() finds the cell and its parts by these names alone. Prefix and key must
            // be the same in both places, or the cell stays without its count.
            cell->setObjectName(QStringLiteral("matrix-cell-") + key);
            auto* row = new QHBoxLayout(cell);
            row->setContentsMargins(Space::sm, 0, Space::xs, 0);
            row->setSpacing(Space::xs);
            auto* tick = new QCheckBox(cell);
            tick->setObjectName(QStringLiteral("matrix-tick-") + key);
            tick->setAccessibleName(OrderVariantMatrixDialogState::sizeHeading(size) + QStringLiteral(" × ") +
                                    OrderVariantMatrixDialogState::colorHeading(color));
            row->addWidget(tick);
            QLabel* count = cellText(QString(), Weight::bold, cell);
            count->setObjectName(QStringLiteral("matrix-count-") + key);
            row->addWidget(count, 1);
            auto* arrows = new QWidget(cell);
            auto* stack = column(arrows, 0);
            QToolButton* up = arrowButton(CatalogueMark::ArrowUp, QStringLiteral("One more"), arrows);
            up->setObjectName(QStringLiteral("matrix-up-") + key);
            QToolButton* down = arrowButton(CatalogueMark::ArrowDown, QStringLiteral("One less"), arrows);
            down->setObjectName(QStringLiteral("matrix-down-") + key);
            stack->addWidget(up);
            stack->addWidget(down);
            row->addWidget(arrows);
            // clicked comes from the user and not from setChecked(), so redrawing a tick cannot
            // change the state. Size and colour are captured by value, since the loop's variables
            // are gone when the click comes.
            connect(tick, &QCheckBox::clicked, this, [this, size, color](bool on) {
                m_state.setTicked(size, color, on);
                // Drawn from the state after the change, so the box shows what the state kept and
                // not merely what was clicked.
                refreshCell(size, color);
                refreshTotals();
            });
            connect(up, &QToolButton::clicked, this, [this, size, color] {
                m_state.stepUp(size, color);
                refreshCell(size, color);
                refreshTotals();
            });
            connect(down, &QToolButton::clicked, this, [this, size, color] {
                m_state.stepDown(size, color);
                refreshCell(size, color);
                refreshTotals();
            });
            table->addWidget(cell, r + 1, c + 1);
        }
    }
    // takeWidget() hands the old grid over, so it is deleted here; on the first call it is null
    // and nothing happens. The deletion is immediate, so rebuildGrid() must not be called from a
    // button inside the grid.
    delete m_gridArea->takeWidget();
    // Set before the cells are refreshed, because cell() searches in m_grid. The new cells have no
    // counts or fills until that loop has run.
    m_grid = grid;
    m_gridArea->setWidget(grid);
    for (const QString& color : std::as_const(m_state.colors))
        for (const QString& size : std::as_const(m_state.sizes)) refreshCell(size, color);
    // The scroll bars limit these values to their range if the new grid is smaller.
    m_gridArea->horizontalScrollBar()->setValue(scrolled.x());
    m_gridArea->verticalScrollBar()->setValue(scrolled.y());
    refreshTotals();
}

void OrderVariantMatrixDialog::refreshCell(const QString& size, const QString& color)
{
    // The cast holds because only MatrixCell widgets are given a "matrix-cell-" name.
    auto* holder = static_cast<MatrixCell*>(cell(size, color));
    if (!holder) return;
    const QString key = OrderVariantMatrixDialogState::cellKey(size, color);
    const std::optional<double> count = m_state.countOf(size, color);
    // A cell is drawn as ticked when the state has a count for it, whatever its value; no count
    // means unticked.
    holder->setFill(count ? Palette::paleGreen : Palette::surface);
    if (auto* tick = holder->findChild<QCheckBox*>(QStringLiteral("matrix-tick-") + key)) {
        // Keeps setChecked() silent, so drawing from the state sends no toggle signal.
        const QSignalBlocker quiet(tick);
        tick->setChecked(count.has_value());
    }
    if (auto* shown = holder->findChild<QLabel*>(QStringLiteral("matrix-count-") + key)) {
        shown->setText(count ? formatQty(*count) : QString());
        // A count of 2 reads as boxes for a pack pair and as "2 qty" for any other.
        shown->setToolTip(count ? formatQty(*count) + (m_state.packPair(size, color)
                                                    ? QLatin1Char(' ') + countWord(*count, QStringLiteral("box"), QStringLiteral("boxes"))
                                                                                    : QStringLiteral(" qty"))
                                : QString());
        shown->setVisible(count.has_value());
    }
    if (auto* up = holder->findChild<QToolButton*>(QStringLiteral("matrix-up-") + key)) {
        // Both arrows share this parent, so an unticked cell hides them together. Only the up
        // arrow is switched off at a limit; the down arrow stays enabled.
        up->parentWidget()->setVisible(count.has_value());
        up->setEnabled(m_state.canStepUp(size, color));
    }
}

void OrderVariantMatrixDialog::refreshTotals()
{
    m_selectAll->setText(m_state.selectAllLabel());
    m_selected->setText(m_state.selectedText());
    const std::optional<QString> outside = m_state.outsideGridText();
    m_outside->setText(outside.value_or(QString()));
    m_outside->setVisible(outside.has_value());
    const std::optional<QString> room = m_state.roomText();
    m_room->setText(room.value_or(QString()));
    m_room->setVisible(room.has_value());
    m_apply->setEnabled(m_state.canApply());
    // Must follow the notes, since their text and whether they are hidden decide how much height
    // is left for the grid.
    fitGrid();
}

void OrderVariantMatrixDialog::fitGrid()
{
    // Setting the height can bring a resize event, which comes back here through event(); the flag
    // ends that circle. Before the first grid there is nothing to measure.
    if (m_fitting || !m_grid) return;
    m_fitting = true;
    // The dialog may use its own height less an inset above and below, up to 740.
    const int most = std::min(kMostHeight, height() - 2 * kWindowInset);
    int others = m_entryRow->sizeHint().height() + kBodyGap;
    // isHidden() reports a note's own state even before the dialog is on screen, when isVisible()
    // would be false for both. The notes are measured at the body's width because their text can
    // wrap.
    for (QLabel* note : {m_outside, m_room})
        if (!note->isHidden()) others += note->heightForWidth(bodyContentWidth(kMatrixWidth)) + kBodyGap;
    const int chrome = chromeHeight() + others;
    const int scrollBar = m_gridArea->horizontalScrollBar()->sizeHint().height();
    // Height for the horizontal scroll bar is always included, so the bar does not cover the last
    // row when it appears.
    const int wanted = m_grid->sizeHint().height() + scrollBar;
    // With 740 allowed and 300 taken by the rest, a grid wanting 400 gets 400 and one wanting 900
    // gets 440 and scrolls. If only 50 were left, it would still get 88.
    m_gridArea->setFixedHeight(std::max(kLeastGrid, std::min(wanted, most - chrome)));
    m_fitting = false;
}

bool OrderVariantMatrixDialog::event(QEvent* event)
{
    // The base handles the event first, so fitGrid() measures after the frame has reacted to its
    // new size.
    const bool handled = DialogFrame::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) fitGrid();
    return handled;
}

QCoro::Task<std::optional<std::vector<OrderLineDraft>>> showOrderVariantMatrixDialog(QWidget* context,
                                                                                     OrderVariantMatrixArgs args)
{
    if (!context) co_return std::nullopt;
    // Parented to the window, which may be destroyed during the wait; the pointer is then null and
    // the answer is none.
    const QPointer<OrderVariantMatrixDialog> dialog = new OrderVariantMatrixDialog(std::move(args), context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<std::vector<OrderLineDraft>> answer;
    // The lines are built while the dialog still exists, and only if the state can still be
    // applied after acceptance. Cancelling leaves the answer empty.
    if (result == QDialog::Accepted && dialog->state().canApply()) answer = dialog->state().buildReconciledLines();
    // Leaves the deletion to the event loop, so the dialog is not destroyed while one of its own
    // signals may still be running.
    dialog->deleteLater();
    co_return answer;
}
