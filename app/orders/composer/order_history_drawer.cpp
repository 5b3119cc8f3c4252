/*
 * Draws the order history drawer from its state object, as up to three headed lists whose buttons
 * hand a row's record back to that state. The rows are built once, in the constructor; later
 * changes reach only the failure text and the copy buttons, through refresh. Closing runs both
 * ways: the state's closed signal or its destruction rejects the dialog, and a finished dialog
 * closes the state. The state may go first, so it is held by a guarded pointer that the handlers
 * check.
 */
#include "orders/composer/order_history_drawer.h"

#include "kit/kit_buttons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "orders/composer/order_customer_history.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photo_thumb.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kDrawerWidth = 720;
constexpr int kDrawerHeight = 700;
constexpr int kLeadSize = 40;
constexpr int kIconSize = 24;
constexpr qreal kTitleSize = TextSize::heading;
constexpr qreal kRowTitleLine = 1.35;

// Unscoped, so its values convert to the plain int that addSection and rowWidget are declared
// with.
enum RowKind { recentKind, frequentKind, arrivalKind };

// Runs while the base class is being constructed, before m_drawer is set, so the state comes in as
// an argument.
QString subtitleOf(const CustomerHistoryDrawerState& drawer)
{
    return drawer.company() + QStringLiteral(" · Never skip an item");
}

// The 24 pixel icon is centred in a 40 pixel square, the size of a photo thumb, so titles line up
// whether an arrival has a photo or not.
QLabel* iconLabel(const QString& name, QRgb colour, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setFixedSize(kLeadSize, kLeadSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(shellIcon(name, tone(colour)).pixmap(kIconSize, kIconSize));
    return icon;
}

} // namespace

OrderHistoryDrawer::OrderHistoryDrawer(CustomerHistoryDrawerState& drawer, QWidget* parent)
    : DialogFrame(QStringLiteral("Repeat & Recommended Items"), subtitleOf(drawer), new QWidget, nullptr, parent),
      m_drawer(&drawer)
{
    setObjectName(QStringLiteral("order-history-drawer"));
    setPreferredWidth(kDrawerWidth);
    // The drawer's title is a size smaller than a standard dialog's.
    if (auto* title = card()->findChild<QLabel*>(); title && title->text() == windowTitle()) {
        // This label is made only to read the font and margins for the smaller size, and is
        // deleted once they are copied. The text check above keeps another label, if found first,
        // from being restyled.
        const QLabel* smaller = titleText(windowTitle(), {.size = kTitleSize});
        title->setFont(smaller->font());
        title->setContentsMargins(smaller->contentsMargins());
        delete smaller;
    }

    // The list lies on the card itself, so the card's rounded lower corners show.
    bodyArea()->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // QScrollArea::setWidget turns background filling on for its widget, so the fill is switched
    // off here as well as in the style sheet.
    for (QWidget* layer : {static_cast<QWidget*>(bodyArea()), bodyArea()->viewport(), bodyArea()->widget()})
        layer->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::s);
    m_failure = new QLabel(body());
    m_failure->setObjectName(QStringLiteral("history-failure"));
    m_failure->setWordWrap(true);
    styleLabel(m_failure, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), kRowTitleLine);
    m_failure->hide();
    column->addWidget(m_failure);

    if (drawer.empty()) {
        auto* none = caption(QStringLiteral("No past order history or preferred brands found for this customer yet."), body());
        none->setObjectName(QStringLiteral("history-empty"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        addSection(column, QStringLiteral("COPY PREVIOUS ORDER"), drawer.recentRows(), recentKind,
                   true);
        addSection(column, QStringLiteral("FREQUENTLY ORDERED BY THIS PARTY"), drawer.frequentRows(), frequentKind,
                   true);
        addSection(column, QStringLiteral("NEW ARRIVALS IN PREFERRED BRANDS"), drawer.arrivalRows(), arrivalKind,
                   false);
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);

    // Lets eventFilter see the card's resizes, which is where its height is capped.
    card()->installEventFilter(this);
    connect(&drawer, &CustomerHistoryDrawerState::changed, this, &OrderHistoryDrawer::refresh);
    // QDialog hides itself before it emits finished. If the finished handler below leads to
    // another closed signal, the dialog is already hidden and is not rejected a second time.
    connect(&drawer, &CustomerHistoryDrawerState::closed, this, [this] {
        if (isVisible()) reject();
    });
    // Qt clears guarded pointers before it emits destroyed, so the finished handler that follows
    // finds m_drawer null and does not call into the dying state.
    connect(&drawer, &QObject::destroyed, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] {
        if (m_drawer) m_drawer->close();
    });
    // Comes last because it writes to m_failure and walks m_copyButtons, both set up above. It
    // also shows a failure or a running copy that the state already holds when the drawer is
    // built.
    refresh();
}

void OrderHistoryDrawer::addSection(QVBoxLayout* column, const QString& heading, const std::vector<HistoryRow>& rows,
                                    int kind, bool closingDivider)
{
    // An empty list leaves no heading and no divider behind.
    if (rows.empty()) return;
    auto* label = sectionLabel(heading, body());
    column->addWidget(label);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* row = rowWidget(rows[i], kind);
        column->addWidget(row);
        // The stored index is the row's place in recentRows, which refresh uses to find the record
        // again; it holds because the rows are fixed when the drawer opens. When copying is not
        // offered the row has no button and nothing is stored.
        if (kind == recentKind)
            if (auto* copy = row->findChild<QPushButton*>()) m_copyButtons.emplace_back(copy, int(i));
    }
    // A divider closes a section only when another follows it.
    const bool followed = kind == recentKind ? !(m_drawer->frequentRows().empty() && m_drawer->arrivalRows().empty())
                                             : kind == frequentKind && !m_drawer->arrivalRows().empty();
    // With recent orders and arrivals but no frequent items, the recent section still gets its
    // divider, because arrivals follow it.
    if (closingDivider && followed) column->addWidget(divider(body()));
}

QWidget* OrderHistoryDrawer::rowWidget(const HistoryRow& row, int kind)
{
    auto* holder = new QWidget(body());
    holder->setObjectName(kind == recentKind ? QStringLiteral("history-recent")
                          : kind == frequentKind ? QStringLiteral("history-frequent")
                                                 : QStringLiteral("history-arrival"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, Space::xs, 0, Space::xs);
    line->setSpacing(Space::m);

    // Frequent items get neither icon nor photo, so their text starts at the row's left edge.
    if (kind == recentKind) {
        line->addWidget(iconLabel(QStringLiteral("history"), Palette::primary, holder), 0, Qt::AlignVCenter);
    } else if (kind == arrivalKind) {
        const std::optional<Json> photo = firstPhoto(row.record);
        // A thumb needs both a photo and the service client. The client is null once the composer
        // has closed, and the hanger icon then takes the thumb's place.
        if (SalesApi* api = m_drawer->api(); photo && api) {
            const ThumbPhoto shown{textAt(row.record, "id"), textAt(*photo, "id"), textAt(*photo, "version")};
            ThumbLook look;
            look.width = kLeadSize;
            look.height = kLeadSize;
            look.radius = Radius::tag;
            auto* thumb = new ItemPhotoThumb(*api, shown, look, holder);
            thumb->setFixedSize(kLeadSize, kLeadSize);
            line->addWidget(thumb, 0, Qt::AlignVCenter);
        } else {
            line->addWidget(iconLabel(QStringLiteral("hanger"), Palette::muted, holder), 0, Qt::AlignVCenter);
        }
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(row.title, holder);
    title->setObjectName(QStringLiteral("history-title"));
    title->setWordWrap(true);
    styleLabel(title, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), kRowTitleLine);
    texts->addWidget(title);
    auto* subtitle = caption(row.subtitle, holder);
    subtitle->setObjectName(QStringLiteral("history-subtitle"));
    subtitle->setWordWrap(true);
    if (row.zeroStock) setTextColor(subtitle, tone(Palette::danger));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    // The click handlers keep their own copy of the record, so they do not depend on the row
    // reference after this call returns.
    const Json record = row.record;
    if (kind == recentKind && m_drawer->copyOffered()) {
        auto* copy = outlinedButton(QStringLiteral("Copy items"), holder);
        connect(copy, &QPushButton::clicked, this, [this, record] {
            if (m_drawer) m_drawer->copyItems(record);
        });
        line->addWidget(copy, 0, Qt::AlignVCenter);
    } else if (kind == frequentKind && m_drawer->pickOffered()) {
        auto* pick = textButton(QStringLiteral("Pick"), holder);
        connect(pick, &QPushButton::clicked, this, [this, record] {
            if (m_drawer) m_drawer->pick(record);
        });
        line->addWidget(pick, 0, Qt::AlignVCenter);
    } else if (kind == arrivalKind && m_drawer->pickOffered()) {
        auto* add = filledButton(QStringLiteral("Add"), holder);
        connect(add, &QPushButton::clicked, this, [this, record] {
            if (m_drawer) m_drawer->add(record);
        });
        line->addWidget(add, 0, Qt::AlignVCenter);
    }
    return holder;
}

void OrderHistoryDrawer::refresh()
{
    if (!m_drawer) return;
    const auto& failure = m_drawer->failure();
    m_failure->setText(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
    // Only the button whose own order is being copied is disabled; the other orders can still be
    // copied meanwhile.
    for (const auto& [button, index] : m_copyButtons)
        button->setEnabled(!m_drawer->copying(m_drawer->recentRows()[std::size_t(index)].record));
}

bool OrderHistoryDrawer::eventFilter(QObject* watched, QEvent* event)
{
    // The base class handles the event first and its answer is returned, so the height cap adds to
    // its handling without replacing it.
    const bool handled = DialogFrame::eventFilter(watched, event);
    // The standard placement may run on any change of the window or the list; each time it does,
    // the card is held to the drawer's height.
    if (watched == card() && event->type() == QEvent::Resize) capHeight();
    return handled;
}

// The drawer stands at most 700 high, centred where the standard placement put it.
void OrderHistoryDrawer::capHeight()
{
    QRect placed = card()->geometry();
    // This also ends the recursion: setGeometry below causes another resize event, and by then the
    // height is 700.
    if (placed.height() <= kDrawerHeight) return;
    // Half the surplus goes above the card. A card 900 high at y 50 moves down 100 to y 150 and
    // becomes 700 high, so its centre stays at 500.
    placed.translate(0, (placed.height() - kDrawerHeight) / 2);
    placed.setHeight(kDrawerHeight);
    card()->setGeometry(placed);
}
