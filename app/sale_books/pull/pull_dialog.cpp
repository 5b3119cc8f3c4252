/*
 * Shows open sale orders as cards of lines to tick and quantities to type, while the picks
 * themselves stay in the PullModel. An edit or button press changes the model first; the built
 * rows are then refreshed from it with their signals blocked, so the refresh is not taken for a
 * new edit. The constructor sets up the frame, works out the list's height cap and runs the first
 * buildSlice(), which schedules itself again until m_builtOrders reaches the number of orders.
 * Rows are appended in the model's order, because m_rows is indexed by order and line.
 */
#include "sale_books/pull/pull_dialog.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDialogWidth = 820;
constexpr int kDialogHeight = 720;
constexpr int kEntryWidth = 150;
// Building stops for an event-loop turn once a slice has taken this long.
constexpr qint64 kSliceNs = 6'000'000;
constexpr qreal kLineHeight = 1.35;

// One line that never wraps: a wrapping label would make every layout pass over the rows measure
// each text again for its width.
QLabel* styledLabel(const QString& text, const QColor& color, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, color, font, kLineHeight);
    // With the width hint ignored, a long text cannot force the card wider than the list.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

}  // namespace

// The cards one under another, placed by hand rather than by one layout over all of them: a card
// added or grown then costs its own layout only, however many cards are there already.
class PullOrderColumn : public QWidget
{
public:
    explicit PullOrderColumn(QWidget* parent = nullptr) : QWidget(parent) {}

    // Adding a card does not position it; place() has to run afterwards, which fitList() does once
    // per slice.
    void add(QWidget* card)
    {
        card->setParent(this);
        m_cards.push_back(card);
        // A widget that joins a parent already on screen stays invisible until it is shown.
        card->show();
    }

    // Stacks the cards from the top at full width and fixes the column's height to their sum.
    // Cards 100 and 80 high end at 180 plus one gap, since the gap goes only before a card that
    // has something above it.
    void place()
    {
        const int width = this->width();
        int y = 0;
        for (QWidget* card : m_cards) {
            if (y > 0) y += Space::m;
            const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
            const QRect box(0, y, width, height);
            if (card->geometry() != box) card->setGeometry(box);
            y += height;
        }
        // Fixing the height can resize the column and so call place() again through resizeEvent();
        // the comparison ends that round. fitList() reads the result back as minimumHeight().
        if (minimumHeight() != y || maximumHeight() != y) setFixedHeight(y);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    std::vector<QWidget*> m_cards;
};

PullLineRow::PullLineRow(const PullModel& model, PullAt at, QWidget* parent) : QWidget(parent), m_at(at)
{
    setObjectName(QStringLiteral("pull-line-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Space::xs, 0, Space::xs);
    row->setSpacing(Space::m);

    m_tick = new QCheckBox(this);
    m_tick->setObjectName(QStringLiteral("pull-line-tick"));
    m_tick->setAccessibleName(model.lineTitle(at));
    row->addWidget(m_tick, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::hair);
    texts->addWidget(new ElidedText(model.lineTitle(at), nabruFont(TextSize::body, Weight::semibold), tone(Palette::text),
                                    QWIDGETSIZE_MAX, this));
    texts->addWidget(
        new ElidedText(model.figuresLine(at), nabruFont(TextSize::small), tone(Palette::muted), QWIDGETSIZE_MAX, this));
    m_warning = styledLabel(QString(), tone(Palette::warning), nabruFont(TextSize::small, Weight::semibold), this);
    m_warning->setObjectName(QStringLiteral("pull-line-warning"));
    // Its room stays when hidden, so a warning coming or going moves no row.
    QSizePolicy keep = m_warning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_warning->setSizePolicy(keep);
    m_warning->hide();
    texts->addWidget(m_warning);
    row->addLayout(texts, 1);

    m_entry = input(model.entryLabel(at), {}, this);
    m_entry->setObjectName(QStringLiteral("pull-line-entry"));
    m_entry->setFixedWidth(kEntryWidth);
    m_entry->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_entry, 0, Qt::AlignTop);
    // Fills in tick, entry and warning from the model, so a row built late shows picks that
    // changed after the dialog opened.
    refresh(model);
}

void PullLineRow::refresh(const PullModel& model)
{
    {
        // Without the blocker, setChecked() would emit toggled and the handler from buildRow()
        // would write back to the model and refresh the order again.
        const QSignalBlocker quiet(m_tick);
        m_tick->setChecked(model.picked(m_at));
    }
    if (m_entry->text() != model.entry(m_at)) {
        // An unblocked change would reach typeEntry() as if the user had typed it, and that can
        // tick the line.
        const QSignalBlocker quiet(m_entry);
        m_entry->setText(model.entry(m_at));
    }
    const std::optional<QString> warning = model.remainderWarning(m_at);
    if (m_warning->text() != warning.value_or(QString())) m_warning->setText(warning.value_or(QString()));
    // isHidden() tells the label's own flag even before the dialog is on screen, when isVisible()
    // would be false for any label. The two sides are equal exactly when the flag is out of step
    // with the warning.
    if (m_warning->isHidden() == warning.has_value()) m_warning->setVisible(warning.has_value());
}

// The first slice runs inside this constructor. If it builds everything, built() is emitted before
// a caller can connect to it, so check fullyBuilt() before waiting for the signal.
PullDialog::PullDialog(PullRequest request, QWidget* parent)
    : DialogFrame(QStringLiteral("Pull from Sale Order Book"),
                  request.partyCompany
                      + QStringLiteral(" · Select items and quantities to dispatch now. Any unpicked balance stays "
                                       "pending in the Sale Order Book."),
                  new QWidget, nullptr, parent),
      m_model(request)
{
    setObjectName(QStringLiteral("pull-from-sale-order"));
    setPreferredWidth(kDialogWidth);
    auto* layout = column(body(), Space::m);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Space::s);
    m_fill = outlinedButton(QStringLiteral("Fill from live available stock"), body());
    m_fill->setObjectName(QStringLiteral("pull-fill-stock"));
    m_pending = outlinedButton(QStringLiteral("Select all pending"), body());
    m_pending->setObjectName(QStringLiteral("pull-select-pending"));
    buttons->addWidget(m_fill);
    buttons->addWidget(m_pending);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_fill, &QPushButton::clicked, this, [this] {
        m_model.fillFromLiveStock();
        refreshAll();
    });
    connect(m_pending, &QPushButton::clicked, this, [this] {
        m_model.selectAllPending();
        refreshAll();
    });

    m_list = new QScrollArea(body());
    m_list->setObjectName(QStringLiteral("pull-order-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listContent = new PullOrderColumn;
    m_list->setWidget(m_listContent);
    layout->addWidget(m_list);

    m_remainder = new QCheckBox(
        QStringLiteral("Confirm keeping remaining item(s) pending in Sale Order Book for next dispatch"), body());
    m_remainder->setObjectName(QStringLiteral("pull-remainder-confirm"));
    // Set before the connection is made, so the starting value is not sent back to the model.
    m_remainder->setChecked(m_model.confirmRemainder());
    layout->addWidget(m_remainder);
    connect(m_remainder, &QCheckBox::toggled, this, [this](bool on) { m_model.setConfirmRemainder(on); });

    auto* actions = new DialogActions;
    m_cancel = actions->add(textButton(QStringLiteral("Cancel")));
    m_cancel->setObjectName(QStringLiteral("pull-cancel"));
    m_apply = actions->add(filledButton(QStringLiteral("Apply dispatch items")));
    m_apply->setObjectName(QStringLiteral("pull-apply"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Accepting only closes the dialog with a result; the caller then reads the picks through
    // model().
    connect(m_apply, &QPushButton::clicked, this, [this] { accept(); });
    setActions(actions);

    // The list takes what the card leaves under its 720 and the window's own limit.
    const QSize window = parentWidget() ? parentWidget()->window()->size() : QSize(kDialogWidth, kDialogHeight);
    const int cardHeight = std::min(kDialogHeight, dialogLimits(window).maxHeight);
    // The column holds the buttons, the list and the check box, hence two gaps. With 160 of
    // chrome, a 40 high button, a 20 high box and gaps of 16, a 720 high card leaves 720 - 160 -
    // 40 - 20 - 32 = 468. The check box is counted even while hidden, so showing it later needs no
    // new cap.
    m_listCap = std::max(Space::x8l, cardHeight - chromeHeight() - m_fill->sizeHint().height()
                                         - m_remainder->sizeHint().height() - 2 * Space::m);
    // There is an empty row list for each order from the start, so row() and the refresh methods
    // can run while cards are still being built.
    m_rows.resize(m_model.orders().size());
    refreshRemainder();
    buildSlice();
}

PullLineRow* PullDialog::row(PullAt at) const
{
    if (at.order >= m_rows.size() || at.line >= m_rows[at.order].size()) return nullptr;
    return m_rows[at.order][at.line];
}

// Each pass adds at most one row, and a non-null m_openRows means that the current order's card is
// already started. An order of two lines takes two passes: the first opens the card and builds row
// 0, the second builds row 1 and closes the card. An order without lines opens and closes in one
// pass, leaving just its heading.
void PullDialog::buildSlice()
{
    QElapsedTimer slice;
    slice.start();
    // Row by row: one order's forty rows already take longer than a frame.
    while (m_builtOrders < m_model.orders().size()) {
        const std::size_t index = m_builtOrders;
        if (!m_openRows) startCard(index);
        if (m_rows[index].size() < m_model.orders()[index].lines.size()) buildRow({index, m_rows[index].size()});
        if (m_rows[index].size() == m_model.orders()[index].lines.size()) {
            m_openRows = nullptr;
            ++m_builtOrders;
        }
        // The time is checked after the work, so a slice makes progress even when a single row
        // takes longer than the limit.
        if (slice.nsecsElapsed() > kSliceNs) break;
    }
    fitList();
    if (fullyBuilt()) {
        emit built();
        return;
    }
    // The zero timer lets waiting events run before the next slice, and with this as its context
    // it does not fire once the dialog is destroyed.
    QTimer::singleShot(0, this, [this] { buildSlice(); });
}

// Leaves m_openCard and m_openRows set for the buildRow() calls that follow; buildSlice() clears
// m_openRows when the last line is in.
void PullDialog::startCard(std::size_t index)
{
    const PullOrder& order = m_model.orders()[index];
    m_openCard = new OutlinedBox(m_listContent);
    m_openCard->setObjectName(QStringLiteral("pull-order-card"));
    m_openRows = column(m_openCard, Space::xxs);
    m_openRows->setContentsMargins(Space::l, Space::m, Space::l, Space::m);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(Space::s);
    heading->addWidget(styledLabel(m_model.orderHeading(index), tone(Palette::text),
                                   nabruFont(TextSize::lead, Weight::bold), m_openCard),
                       1);
    if (!order.status.isEmpty()) heading->addWidget(tag(order.status, {}, m_openCard), 0, Qt::AlignVCenter);
    m_openRows->addLayout(heading);
    m_listContent->add(m_openCard);
}

void PullDialog::buildRow(PullAt at)
{
    auto* line = new PullLineRow(m_model, at, m_openCard);
    m_openRows->addWidget(line);
    // The position in this list must equal at.line, because row() looks rows up by that index.
    m_rows[at.order].push_back(line);
    connect(line->tick(), &QCheckBox::toggled, this, [this, at](bool on) {
        m_model.setTicked(at, on);
        // The whole order is refreshed, not just this row: the first quantity picked in an order
        // can bring up warnings on its other lines.
        refreshOrder(at.order);
    });
    connect(line->entry(), &InputField::textChanged, this, [this, at](const QString& text) {
        m_model.typeEntry(at, text);
        refreshOrder(at.order);
    });
}

// The list grows with its cards until it reaches the cap and then keeps that height. With a cap of
// 468, content of 300 gives a list of 300 and content of 600 gives 468 with scrolling. Placing
// still goes on after the cap, as new cards need their positions.
void PullDialog::fitList()
{
    m_listContent->place();
    if (m_listAtCap) return;
    const int wanted = m_listContent->minimumHeight();
    m_listAtCap = wanted >= m_listCap;
    m_list->setFixedHeight(std::min(wanted, m_listCap));
}

void PullDialog::refreshOrder(std::size_t order)
{
    for (PullLineRow* line : m_rows[order]) line->refresh(m_model);
    refreshRemainder();
}

void PullDialog::refreshAll()
{
    for (const auto& rows : m_rows)
        for (PullLineRow* line : rows) line->refresh(m_model);
    refreshRemainder();
}

// Hiding the box does not untick it, so the model keeps the last answer while the question is not
// offered.
void PullDialog::refreshRemainder()
{
    const bool offered = m_model.offersRemainderConfirmation();
    if (m_remainder->isHidden() == offered) m_remainder->setVisible(offered);
}
