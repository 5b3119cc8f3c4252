/*
 * Builds the side navigation: a fixed brand row, a scrolling list of section entries, a status
 * card and a user card. The constructor makes the lasting parts once and ends in rebuild(), which
 * throws away the entries and the user card and makes them again from the registered sections and
 * the workspace state. A click on an entry emits chosen() and then asks the state to go to that
 * section; the highlight moves only when rebuild() next runs. Scrolling waits for the event loop
 * after a rebuild or a resize, because the list's heights are not settled before that.
 */
#include "shell/navigation.h"

#include "kit/brand_drawing.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/theme_textile.h"
#include "kit/kit_text.h"
#include "kit/kit_wrapped_label.h"
#include "shell/sections.h"
#include "shell/shell_layout_rebuild.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"
#include "api/workspace_state.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr auto kRailRadius = 23;
constexpr QRgb kLightText = Palette::onDarkStrong;     // entries on the dark surface
constexpr QRgb kFaintText = Palette::onDarkFaint;     // headings and captions on it
constexpr QRgb kStatusCard = Palette::statusCard;    // the dark green status card
constexpr QRgb kStatusDot = Palette::accent;
constexpr qreal kBadgeRadius = 9;
constexpr qreal kCardRadius = 16;
constexpr qreal kDotRadius = 4;
constexpr qreal kInitialRadius = 18;

// A small rounded count; green on pale green or white on amber.
QLabel* badge(int count, bool amber, QWidget* parent)
{
    const QColor fill = tone(amber ? Palette::warning : Palette::paleGreen);
    const QColor ink = amber ? tone(Palette::onDark) : tone(Palette::primary);
    auto* label = new FilledLabel(fill, kBadgeRadius, parent);
    label->setText(QString::number(count));
    label->setObjectName(QStringLiteral("nav-badge"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(nabruFont(TextSize::micro, Weight::bold));
    // A floor on the width, so a one-digit count does not shrink to its digit and padding; longer
    // counts still widen the label.
    label->setMinimumWidth(Size::badgeMin);
    label->setContentsMargins(Size::badgePad, Space::hair, Size::badgePad, Space::hair);
    setTextColor(label, ink);
    // Inside an entry, a button, the label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// One navigation entry: icon, label and an optional badge; highlighted when open.
class NavEntry : public QAbstractButton
{
public:
    // The text is stored in the button but painted by hand in paintEvent(). Whether the entry is
    // open is fixed here, so a change of section needs new entries, not an update of the old ones.
    NavEntry(const QString& icon, const QString& label, bool current, int indent, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_current(current), m_indent(indent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Tab can reach the entry, but a mouse click does not take the keyboard focus away from
        // the page.
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(Size::navEntry);
        setAccessibleName(label);
        auto* row = new QHBoxLayout(this);
        // The layout holds nothing but the badge: the left margin steps over the painted icon, and
        // the stretch pushes a badge added later to the right edge.
        row->setContentsMargins(Space::m + indent + Size::navIcon + Space::m, 0, Space::sm, 0);
        row->addStretch();
        m_badgeSlot = row;
    }

    // Call this at most once per entry, with a finished label: the room is measured here and
    // overwritten by a second call, so text, font and margins must already be set, as badge()
    // does.
    void addBadge(QLabel* label)
    {
        m_badgeSlot->addWidget(label, 0, Qt::AlignVCenter);
        // The 10 is the gap between text and badge: a badge 22 wide reserves 32 pixels.
        m_badgeRoom = label->sizeHint().width() + 10;
    }
    [[nodiscard]] bool current() const { return m_current; }

protected:
    void enterEvent(QEnterEvent*) override { m_hover = true; update(); }
    void leaveEvent(QEvent*) override { m_hover = false; update(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(m_indent, 0, 0, 0);
        // The open entry keeps its pale green under the mouse; the hover wash is for the others.
        if (m_current || m_hover) {
            QPainterPath path;
            path.addRoundedRect(box, 13, 13);
            painter.fillPath(path, m_current ? tone(Palette::paleGreen) : tone(Palette::onDarkWash));
        }
        const QColor ink = m_current ? tone(Palette::text) : tone(kLightText);
        const int iconSize = m_indent > 0 ? 17 : 19;
        // Centred by whole pixels: in an entry 44 high, a 19 pixel icon starts at (44 - 19) / 2 =
        // 12.
        const QRect iconBox(int(box.left()) + 12, (height() - iconSize) / 2, iconSize, iconSize);
        shellIcon(m_icon, m_current ? tone(Palette::primary) : ink).paint(&painter, iconBox);
        painter.setPen(ink);
        painter.setFont(nabruFont(TextSize::label, m_current ? Weight::semibold : Weight::medium));
        // QRect::right() is left + width - 1, so with no indent the icon ends at 30 and the text
        // starts at 42. An entry 240 wide without a badge leaves 240 - 30 - 12 - 10 = 188 pixels
        // for it; a badge room of 32 cuts that to 156.
        const QRect textBox(iconBox.right() + 12, 0, width() - iconBox.right() - 12 - 10 - m_badgeRoom, height());
        // The text is shortened with the painter's metrics, so the font has to be set on the
        // painter first.
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    QString m_icon;
    bool m_current;
    // Shifts the background, icon and text together. Both callers here pass 0; the sub-menu gets
    // its inset from its own layout margin.
    int m_indent;
    bool m_hover = false;
    // Stays 0 without a badge, which gives the label the full width.
    int m_badgeRoom = 0;
    QHBoxLayout* m_badgeSlot = nullptr;
};

// Label can be any label class that is built from a text and a parent; the status card passes
// WrappedLabel to let its line break.
template <class Label = QLabel>
Label* onSurface(const QString& text, qreal size, int weight, qreal spacing, QRgb color, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setFont(nabruFont(size, weight, spacing));
    // A palette, not a style sheet of its own: polishing a label with a sheet costs far more.
    setTextColor(label, tone(color));
    return label;
}

}  // namespace

NavigationPanel::NavigationPanel(WorkspaceState& state, bool drawer, QWidget* parent)
    : QWidget(parent), m_state(state), m_drawer(drawer)
{
    setObjectName(drawer ? QStringLiteral("navigation-drawer-panel") : QStringLiteral("navigation-rail"));
    auto* surface = new TextileSurface(drawer ? 0 : kRailRadius, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);

    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(Space::l, Space::xl, Space::l, Space::l);
    column->setSpacing(0);

    // Brand row.
    auto* brand = new QHBoxLayout();
    brand->setSpacing(Space::m);
    auto* mark = new QLabel(surface);
    // Without a picture the label stays empty, but its fixed size below still holds the place, so
    // the words beside it do not move.
    if (const QPixmap image = brandMarkPixmap(Size::brandMark, devicePixelRatioF()); !image.isNull()) mark->setPixmap(image);
    mark->setFixedSize(Size::brandMark, Size::brandMark);
    brand->addWidget(mark);
    auto* words = new QVBoxLayout();
    words->setSpacing(0);
    words->addWidget(onSurface(QStringLiteral("Nabru"), TextSize::headline, Weight::medium, -1, Palette::onDark, surface));
    words->addWidget(onSurface(QStringLiteral("RADOD ER"), TextSize::brandTag, Weight::semibold, 2.2, kFaintText, surface));
    brand->addLayout(words);
    brand->addStretch();
    column->addLayout(brand);
    column->addSpacing(Space::xxl2);
    column->addWidget(onSurface(QStringLiteral("WORKSPACE"), TextSize::tiny, Weight::bold, 1.6, kFaintText, surface));
    column->addSpacing(Space::sm);

    // The entries scroll when they do not fit, with a bar that shows on the dark surface.
    m_scroll = new ClearScrollArea(surface);
    m_scroll->setObjectName(QStringLiteral("navigation-entries"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    onDarkScrollBar(m_scroll->verticalScrollBar());
    m_entries = new QWidget(m_scroll);
    m_entryList = new QVBoxLayout(m_entries);
    m_entryList->setContentsMargins(0, 0, 0, 0);
    m_entryList->setSpacing(0);
    m_scroll->setWidget(m_entries);
    // The viewport is watched, not the panel, because its height is what decides whether the open
    // entry is still in view.
    m_scroll->viewport()->installEventFilter(this);
    // The list alone takes the spare height, which keeps the two cards at the bottom.
    column->addWidget(m_scroll, 1);

    column->addSpacing(Space::m);
    column->addWidget(statusCard());
    column->addSpacing(Space::sm);
    // A lasting holder: rebuild() replaces the card inside it and relies on its layout being a
    // QVBoxLayout.
    m_user = new QWidget(surface);
    auto* userLayout = new QVBoxLayout(m_user);
    userLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_user);

    // Has to come last, since it uses the scroll area, the entry list and the user holder made
    // above.
    rebuild();
}

void NavigationPanel::rebuild()
{
    // Drawn anew where the user had scrolled to, then moved only as far as the open entry needs.
    const int offset = m_scroll->verticalScrollBar()->value();
    // The offset is read before this step, because the bar's range, and with it its value, can
    // shrink once the entries are gone.
    discardLayoutItems(m_entryList);
    // Stays null when the open section is not listed; showCurrent() then leaves the scroll
    // position alone.
    m_current = nullptr;
    for (const Section& section : workspaceSections().sections()) {
        if (!sectionListed(section, m_state)) continue;
        QWidget* button = entry(section);
        if (m_state.section() == section.id) m_current = button;
        m_entryList->addWidget(button);
        // A section with a menu but no menuShown rule always shows it; with a rule, the state
        // decides. The small gap is added in both cases.
        if (section.menu) {
            m_entryList->addSpacing(Space::xxs);
            if (!section.menuShown || section.menuShown(m_state)) m_entryList->addWidget(subMenu(section));
        }
        m_entryList->addSpacing(section.gapAfter);
    }
    m_entryList->addStretch();

    auto* userLayout = static_cast<QVBoxLayout*>(m_user->layout());
    discardLayoutItems(userLayout);
    userLayout->addWidget(userCard());
    // Once the new entries are laid out: before that the list has no height to scroll by.
    QTimer::singleShot(0, this, [this, offset] {
        // setValue() keeps within the bar's range, so an offset beyond a shorter list lands at its
        // end. The panel is the timer's context, so this does not run after the panel is
        // destroyed.
        m_scroll->verticalScrollBar()->setValue(offset);
        showCurrent();
    });
}

bool NavigationPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A list that gets shorter keeps the open entry in view, once its new size is laid out.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && !m_showQueued) {
        // Folds a burst of resize events, as when a window edge is dragged, into one queued call.
        m_showQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_showQueued = false;
            showCurrent();
        });
    }
    // The resize is only observed here; the viewport still receives it.
    return QWidget::eventFilter(watched, event);
}

void NavigationPanel::showCurrent()
{
    // The pointer is also null once the entry has been deleted, as it is a QPointer.
    if (!m_current || !m_current->isVisible()) return;
    // Forces pending layout work now, so that the entry's position is current when the scroll area
    // measures it.
    m_entryList->activate();
    m_scroll->ensureWidgetVisible(m_current, 0, Space::s);
}

QWidget* NavigationPanel::entry(const Section& section)
{
    // Copied because the click handler outlives this call and should not hold on to the section
    // reference.
    const SectionId id = section.id;
    auto* button = new NavEntry(section.icon, section.label, m_state.section() == id, 0, m_entries);
    button->setObjectName(QStringLiteral("nav-section-%1").arg(sectionNumber(id)));
    if (section.badge) {
        // A count of zero or less gets no badge, and so takes no room from the label.
        if (const SectionBadge shown = section.badge(m_state); shown.count > 0)
            button->addBadge(badge(shown.count, shown.amber, button));
    }
    // chosen() goes out before the state changes, so its direct listeners run while the old
    // section is still open.
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        emit chosen();
        m_state.go(id);
    });
    return button;
}

QWidget* NavigationPanel::subMenu(const Section& section)
{
    const SectionId id = section.id;
    auto* menu = new QWidget(m_entries);
    menu->setObjectName(QStringLiteral("order-sub-menu"));
    auto* row = new QHBoxLayout(menu);
    row->setContentsMargins(Space::xl2, 0, 0, 0);
    row->setSpacing(Space::s);
    // The thin line that ties the sub-menu to its entry.
    auto* line = new FilledBox(tone(Palette::onDarkLine), 0, menu);
    line->setFixedWidth(Size::line);
    row->addWidget(line);
    auto* list = new QVBoxLayout();
    list->setSpacing(Space::hair);
    row->addLayout(list, 1);
    const QString open = chosenSubSection(section, m_state);
    for (const SectionMenuEntry& item : section.menu(m_state)) {
        // Both parts are needed: a menu can be shown while another section is open, and its chosen
        // key must not be highlighted then.
        const bool current = m_state.section() == id && open == item.key;
        auto* button = new NavEntry(QString::fromLatin1(item.icon), item.label, current, 0, menu);
        // Replaces the greater or smaller minimum that the NavEntry constructor set for main
        // entries.
        button->setMinimumHeight(Size::navSubEntry);
        button->setObjectName(QStringLiteral("order-menu-") + item.key);
        if (item.badge > 0) button->addBadge(badge(item.badge, true, button));
        // The item belongs to the list walked by this loop, so the handler takes its own copy of
        // the key.
        const QString key = item.key;
        connect(button, &QAbstractButton::clicked, this, [this, id, key] {
            emit chosen();
            m_state.go(id, key);
        });
        list->addWidget(button);
    }
    return menu;
}

// Its texts are fixed, so the constructor builds it once and rebuild() leaves it alone.
QWidget* NavigationPanel::statusCard()
{
    auto* card = new FilledBox(tone(kStatusCard), kCardRadius, this);
    card->setObjectName(QStringLiteral("nav-status-card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    column->setSpacing(Space::xxs);
    auto* top = new QHBoxLayout();
    top->setSpacing(Space::s);
    auto* dot = new FilledBox(tone(kStatusDot), kDotRadius, card);
    dot->setFixedSize(Size::dot, Size::dot);
    top->addWidget(dot, 0, Qt::AlignVCenter);
    top->addWidget(onSurface(QStringLiteral("Nabru AI · status in Assistant"), TextSize::small, Weight::semibold, 0, Palette::onDark, card), 1);
    column->addLayout(top);
    auto* line = onSurface<WrappedLabel>(QStringLiteral("One workspace. Every next step."), TextSize::note, Weight::regular, 0,
                                         kFaintText, card);
    column->addWidget(line);
    return card;
}

QWidget* NavigationPanel::userCard()
{
    const Json user = m_state.user();
    const QString name = qs(stringAt(user, "name"));
    auto* card = new FilledBox(tone(Palette::onDarkWash), kCardRadius, m_user);
    card->setObjectName(QStringLiteral("nav-user-card"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(Space::sm, Space::sm, Space::xs, Space::sm);
    row->setSpacing(Space::sm);
    auto* initial = new FilledLabel(tone(Palette::paleGreen), kInitialRadius, card);
    // A name such as "anna" gives "A"; an empty name leaves a blank disc.
    initial->setText(name.isEmpty() ? QString() : name.left(1).toUpper());
    initial->setFixedSize(Size::initial, Size::initial);
    initial->setAlignment(Qt::AlignCenter);
    initial->setFont(nabruFont(TextSize::body, Weight::bold));
    setTextColor(initial, tone(Palette::primary));
    row->addWidget(initial);
    auto* words = new QVBoxLayout();
    words->setSpacing(Size::line);
    // Created empty so that its own font is in place before the name is measured with it.
    auto* nameLine = onSurface(QString(), TextSize::label, Weight::semibold, 0, Palette::onDark, card);
    nameLine->setObjectName(QStringLiteral("nav-user-name"));
    nameLine->setMinimumWidth(Size::nameMin);
    // The drawer allows 170 pixels and the rail 120: a name 150 wide is whole in the first and
    // ends in an ellipsis in the second. The tooltip carries the full name.
    nameLine->setText(nameLine->fontMetrics().elidedText(name, Qt::ElideRight, m_drawer ? 170 : 120));
    nameLine->setToolTip(name);
    words->addWidget(nameLine);
    words->addWidget(onSurface(m_state.owner() ? QStringLiteral("Workspace owner") : QStringLiteral("Sales team"), TextSize::micro, Weight::medium,
                               0, kFaintText, card));
    row->addLayout(words, 1);
    auto* signOut = iconButton(shellIcon(QStringLiteral("logout"), tone(Palette::onDark)), QStringLiteral("Sign out"), card);
    signOut->setObjectName(QStringLiteral("sign-out"));
    // Goes through the state reference, so the state has to outlive the panel.
    connect(signOut, &QToolButton::clicked, this, [this] { m_state.signOut(); });
    row->addWidget(signOut);
    return card;
}
