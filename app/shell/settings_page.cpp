/*
 * Builds the settings page as a fixed frame of heading, search field, category picker or list, and
 * a scrolling main column, then fills that column with the overview or one category's panels.
 * Choosing a category and typing a search go to the SettingsPageState; its changed signal leads
 * back to redraw(), which reads the state afresh. The draw steps compare what they would show with
 * what they last built, so a repeated signal leaves live widgets and their input alone. Parts that
 * do change are swapped with deferred deletion. The constructor has to create the frame's widgets
 * before its closing arrange() and redraw(), which use them without null checks.
 */
#include "shell/settings_page.h"

#include "assistant/agent_policy/agent_policy_section.h"
#include "assistant/model_status/managed_ai_status.h"
#include "workspace_admin/account/account_settings.h"
#include "workspace_admin/audit_section.h"
#include "workspace_admin/export_section.h"
#include "shell/guided_tour.h"
#include "kit/kit_buttons.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/kit_setting_icons.h"
#include "shell/settings_overview.h"
#include "sharing/whatsapp_section.h"
#include "tally/import/tally_import_dialog.h"
#include "kit/kit_setting_panel.h"
#include "workspace_admin/settings_state.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/team_section.h"
#include "workspace_admin/updates/app_updates.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kPageTitle = 32;
constexpr qreal kCategoryTitle = TextSize::pageTitle;
constexpr int kTitleIcon = 30;
constexpr int kWideMargin = Space::xxxl;
constexpr int kNarrowMargin = Space::xl;
constexpr int kProgressHeight = 28;
constexpr int kEntryHeight = 44;
constexpr int kEntryIcon = 20;
constexpr int kSearchIcon = 20;
constexpr int kClearButton = 24;
constexpr int kClearIcon = 16;
// NABRU_VERSION has to be a string literal, as it is joined with its neighbours at compile time.
// The dot is not ASCII, so the line is read with fromUtf8().
constexpr auto kVersionLine = "Nabru " NABRU_VERSION " · Corvelo";
constexpr auto kScrollPrefix = "settings-";

QString overviewKey()
{
    return QString::fromLatin1(kOverviewKey);
}

QString overviewTitle()
{
    return QString::fromLatin1(kOverviewTitle);
}

// One entry of the category list: icon and title, highlighted while its page is shown.
class ListEntry : public QAbstractButton
{
public:
    // The highlight is fixed for the entry's lifetime, since icon tint and font weight are chosen
    // here. When the selection moves, drawList() builds new entries instead of updating these.
    ListEntry(const QString& title, const QString& icon, bool current, QWidget* parent)
        : QAbstractButton(parent), m_icon(settingsIcon(icon, tone(current ? Palette::primary : Palette::secondary))),
          m_current(current)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        setFont(nabruFont(kBodySize, current ? Weight::bold : Weight::semibold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(title);
    }

    [[nodiscard]] bool current() const { return m_current; }
    [[nodiscard]] QSize sizeHint() const override { return {200, kEntryHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
        // The current entry keeps its fill under the pointer; the others get a faint tint on hover
        // and a stronger one while pressed.
        if (m_current) painter.fillPath(shape, tone(Palette::chipSelected));
        else if (underMouse() || isDown()) painter.fillPath(shape, tone(Palette::primary, isDown() ? 0.10 : 0.06));
        const int top = (height() - kEntryIcon) / 2;
        m_icon.paint(&painter, QRect(12, top, kEntryIcon, kEntryIcon));
        painter.setPen(tone(m_current ? Palette::primary : Palette::text));
        painter.setFont(font());
        // Icon and text share a 12 pixel inset. At a width of 200 the text starts at 12 + 20 + 12
        // = 44 and is 200 - 20 - 36 = 144 wide, so it ends at 188, 12 short of the right edge.
        const QRect words(12 + kEntryIcon + 12, 0, width() - kEntryIcon - 36, height());
        painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, words.width()));
    }

private:
    QIcon m_icon;
    bool m_current;
};

// Frames the search editor like the kit's fields: outline on focus, hover and rest.
class FocusFollower : public QObject
{
public:
    // Holds the frame as a plain pointer. That works because the follower is a child of the
    // editor, which itself lives inside the frame.
    FocusFollower(FieldFrame* frame, QObject* parent) : QObject(parent), m_frame(frame) {}

protected:
    // Returns false so that the editor still receives the focus events it is being watched for.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) m_frame->setFocused(true);
        if (event->type() == QEvent::FocusOut) m_frame->setFocused(false);
        return false;
    }

private:
    FieldFrame* m_frame;
};

// Puts a fresh widget at the given layout index and stores it in the caller's member, which is
// passed by reference. The old widget is still in the layout at that moment, so the new one lands
// in front of it; being hidden, the old one takes no space until it is deleted.
void replace(QVBoxLayout* layout, QWidget*& slot, QWidget* fresh, int index)
{
    if (slot) {
        // The old part may be running the click that replaced it.
        slot->hide();
        slot->deleteLater();
    }
    slot = fresh;
    layout->insertWidget(index, fresh);
    fresh->show();
}

}  // namespace

SettingsPage::SettingsPage(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_state(new SettingsPageState(context, this))
{
    setObjectName(QStringLiteral("settings-page"));
    m_outer = new QVBoxLayout(this);
    m_outer->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(Space::m);
    auto* icon = new QLabel(this);
    icon->setPixmap(settingsIcon(QStringLiteral("sliders"), tone(Palette::primary)).pixmap(kTitleIcon, kTitleIcon));
    heading->addWidget(icon);
    heading->addWidget(titleText(QStringLiteral("Settings"), {kPageTitle}, this));
    heading->addStretch();
    m_outer->addLayout(heading);
    m_outer->addWidget(gap(18, this));
    m_outer->addWidget(searchField());
    m_outer->addWidget(gap(14, this));

    // The picker reports a title, so the key is looked up among the categories visible at that
    // moment. The overview's title, or one that is no longer visible, falls back to the overview.
    // Titles have to differ: of two alike, the later category would win.
    m_picker = dropdown(QStringLiteral("Settings group"), overviewTitle(), {overviewTitle()}, [this](const QString& title) {
        QString key = overviewKey();
        for (const auto& category : m_state->categories())
            if (category.title == title) key = category.key;
        choose(key);
    }, this);
    m_picker->setObjectName(QStringLiteral("settings-group"));
    // The picker and the space under it come and go together.
    m_pickerRow = new QWidget(this);
    auto* pickerColumn = new QVBoxLayout(m_pickerRow);
    pickerColumn->setContentsMargins(0, 0, 0, Space::l);
    pickerColumn->addWidget(m_picker);
    m_outer->addWidget(m_pickerRow);

    auto* body = new QHBoxLayout();
    body->setSpacing(Space::xxl);
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("settings-list"));
    m_list->setFixedWidth(kListWidth);
    auto* listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* entries = new QWidget(m_list);
    m_listEntries = new QVBoxLayout(entries);
    m_listEntries->setContentsMargins(0, 0, 0, 0);
    m_listEntries->setSpacing(Space::xxs);
    listColumn->addWidget(entries);
    listColumn->addStretch();
    body->addWidget(m_list);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settings-main"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the viewport's width. That is what resizes m_column and so
    // triggers the check in eventFilter().
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(m_scroll);
    auto* centre = new QHBoxLayout(inner);
    // Room on the right keeps the scroll bar off the panels.
    centre->setContentsMargins(0, Space::xxs, Space::m, Space::xxl);
    centre->addStretch();
    m_column = new QWidget(inner);
    m_column->setObjectName(QStringLiteral("settings-column"));
    m_column->setMaximumWidth(kColumnMax);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->installEventFilter(this);
    // The large stretch factor gives the column the width first, up to kColumnMax; what remains
    // goes to the stretches on both sides and keeps it centred. With 1100 pixels to share, about
    // 50 are left on each side.
    centre->addWidget(m_column, 1000);
    centre->addStretch();
    m_main = new QVBoxLayout(m_column);
    m_main->setContentsMargins(0, 0, 0, 0);
    m_main->setSpacing(0);

    // What is added to m_main from here on stays below the content, because replace() later
    // inserts the overview and the category page at index 0 or 1.
    m_errorRow = new QWidget(m_column);
    auto* errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, Space::lg, 0, 0);
    m_error = bodyText(QString(), m_errorRow);
    m_error->setObjectName(QStringLiteral("settings-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    errorLine->addWidget(m_error, 1);
    auto* retry = textButton(QStringLiteral("Retry settings"), m_errorRow);
    retry->setObjectName(QStringLiteral("retry-settings"));
    connect(retry, &QPushButton::clicked, this, [this] { m_state->load(); });
    errorLine->addWidget(retry, 0, Qt::AlignTop);
    m_main->addWidget(m_errorRow);

    m_progress = new NabruProgress({.height = kProgressHeight}, m_column);
    m_progress->setObjectName(QStringLiteral("settings-busy"));
    m_main->addWidget(gap(12, m_column));
    m_main->addWidget(m_progress);
    m_main->addWidget(gap(20, m_column));
    auto* version = caption(QString::fromUtf8(kVersionLine), m_column);
    version->setObjectName(QStringLiteral("settings-version"));
    m_main->addWidget(version);
    m_main->addStretch();
    m_scroll->setWidget(inner);
    body->addWidget(m_scroll, 1);
    m_outer->addLayout(body, 1);

    connect(m_state, &SettingsPageState::changed, this, &SettingsPage::redraw);
    connect(m_state, &SettingsPageState::notice, this, [this](const QString& text) { toast(this, text); });
    connect(m_state, &SettingsPageState::searchChanged, this, [this](const QString& text) {
        // Typing can come back through this signal. Skipping an equal text leaves the cursor where
        // the user is editing, as setText() would move it to the end.
        if (m_search->text() != text) m_search->setText(text);
    });
    m_context.onSnapshotChanged(this, [this] {
        // The profile and the visible categories are worked out again.
        m_overviewFor.clear();
        redraw();
    });
    // Set before the first redraw(), which then sees no change of page and neither stores nor
    // restores a scroll position.
    m_scrollKey = QString::fromLatin1(kScrollPrefix) + m_state->selected();
    arrange();
    redraw();
}

// Also sets m_search and m_clear, so the constructor has to call it before redraw() reaches
// followState(), which uses the clear button.
QWidget* SettingsPage::searchField()
{
    auto* frame = new FieldFrame(QString(), this);
    frame->setObjectName(QStringLiteral("settings-search"));
    m_search = new QLineEdit(frame);
    m_search->setObjectName(QStringLiteral("settings-search-text"));
    m_search->setFrame(false);
    makeBareEditor(m_search);
    m_search->setPlaceholderText(QStringLiteral("Search settings"));
    m_search->installEventFilter(new FocusFollower(frame, m_search));

    auto* content = new QWidget(frame);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::sm);
    auto* icon = new QLabel(content);
    icon->setPixmap(settingsIcon(QStringLiteral("search"), tone(Palette::muted)).pixmap(kSearchIcon, kSearchIcon));
    row->addWidget(icon);
    row->addWidget(m_search, 1);
    frame->setContent(content);
    connect(frame, &FieldFrame::pressed, m_search, [this] { m_search->setFocus(Qt::MouseFocusReason); });

    m_clear = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), frame);
    m_clear->setObjectName(QStringLiteral("clear-search"));
    // No taller than the editor, so the field keeps its height when the button comes.
    m_clear->setFixedSize(kClearButton, kClearButton);
    m_clear->setIconSize(QSize(kClearIcon, kClearIcon));
    // Clears the state and not the editor. The searchChanged handler in the constructor copies the
    // empty text into the field, and followState() hides the button.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_state->setSearch(QString()); });
    frame->setTrailing(m_clear);
    m_clear->hide();

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setSearch(text); });
    return frame;
}

// The focus is cleared before the selection changes, so a field gets its focus-out while its page
// is still in place. A focused widget outside this page is left alone.
void SettingsPage::choose(const QString& key)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    m_state->choose(key);
}

void SettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The overview's cards go to two columns once the main column is wide enough.
    if (watched == m_column && event->type() == QEvent::Resize && m_overview && m_overview->isVisibleTo(m_column))
        QTimer::singleShot(0, this, [this] { redraw(); });
    return QWidget::eventFilter(watched, event);
}

// Goes by the page's own width, and both limits are inclusive. From 950 the list shows with wide
// margins, from 700 to 949 the picker with wide margins, and below 700 the picker with narrow
// ones.
void SettingsPage::arrange()
{
    const int margin = width() >= kWideMarginFrom ? kWideMargin : kNarrowMargin;
    m_outer->setContentsMargins(margin, margin, margin, margin);
    const bool wide = width() >= kListFrom;
    m_list->setVisible(wide);
    m_pickerRow->setVisible(!wide);
}

void SettingsPage::redraw()
{
    // Fetched once, so that list, picker and content are drawn from the same set of categories.
    const std::vector<SettingsCategory> visible = m_state->categories();
    drawList(visible);
    drawPicker(visible);

    const QString scrollKey = QString::fromLatin1(kScrollPrefix) + m_state->selected();
    const bool moved = scrollKey != m_scrollKey;
    if (moved) {
        // Has to be read before the content is swapped below, because a shorter page would clamp
        // the scroll bar. Leaving "people" at 300 for "account" stores 300 under
        // "settings-people".
        m_scrollPositions[m_scrollKey] = m_scroll->verticalScrollBar()->value();
        m_scrollKey = scrollKey;
    }
    if (m_state->showsOverview()) {
        drawOverview(visible);
        // Hidden but not deleted: choosing the same category again shows this page with whatever
        // was typed into it.
        if (m_category) m_category->hide();
    } else {
        drawCategory(visible);
        if (m_overview) m_overview->hide();
    }
    followState();
    // Deferred until the new content has been laid out. Set now, the value would be limited to the
    // old content's scroll range.
    if (moved) QTimer::singleShot(0, this, &SettingsPage::restoreScroll);
}

// Reads m_scrollKey when it runs, not when it was scheduled, so after two quick moves both calls
// apply the position of the page now selected. A page not left before starts at 0.
void SettingsPage::restoreScroll()
{
    m_scroll->verticalScrollBar()->setValue(m_scrollPositions.value(m_scrollKey, 0));
}

void SettingsPage::drawList(const std::vector<SettingsCategory>& visible)
{
    const bool overview = m_state->showsOverview();
    const QString highlighted = overview ? overviewKey() : m_state->selected();
    // Names what the list was drawn for: the highlighted key, then the visible ones. With "people"
    // selected among "account" and "people" it is "people|account|people". Only keys count, so a
    // new title or icon alone does not rebuild the list.
    QString signature = highlighted;
    for (const auto& category : visible) signature += QLatin1Char('|') + category.key;
    if (m_list->property("drawnFor").toString() == signature) return;
    m_list->setProperty("drawnFor", signature);

    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // goes through deleteLater(), as the entry may still be delivering the click that led to this
    // redraw.
    while (QLayoutItem* item = m_listEntries->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto add = [this, &highlighted](const QString& key, const QString& title, const QString& icon) {
        auto* entry = new ListEntry(title, icon, key == highlighted, m_listEntries->parentWidget());
        entry->setObjectName(QStringLiteral("settings-entry-") + key);
        // The key is captured by value because the entry outlives this call, whereas highlighted
        // is only needed while add runs.
        connect(entry, &QAbstractButton::clicked, this, [this, key] { choose(key); });
        m_listEntries->addWidget(entry);
    };
    add(overviewKey(), overviewTitle(), QString::fromLatin1(kOverviewIcon));
    for (const auto& category : visible) add(category.key, category.title, category.icon);
}

void SettingsPage::drawPicker(const std::vector<SettingsCategory>& visible)
{
    QStringList titles{overviewTitle()};
    // Stays the overview's title when no visible category has the selected key.
    QString shown = overviewTitle();
    for (const auto& category : visible) {
        titles << category.title;
        if (category.key == m_state->selected()) shown = category.title;
    }
    // Options are set before the value, so that the value is already among them. Both are touched
    // only when they differ, which spares the dropdown a reset on each redraw.
    if (m_picker->options() != titles) m_picker->setOptions(titles);
    if (m_picker->value() != shown) m_picker->setValue(shown);
}

void SettingsPage::drawOverview(const std::vector<SettingsCategory>& visible)
{
    const std::vector<SettingsCategory> matching = matchingCategories(visible, m_state->query());
    const int width = m_column->width();
    // Holds the column count and not the raw width, so a resize matters only when the cards change
    // columns. A search for "pass" that matches "account" in two columns gives "pass|2|account".
    // The search is trimmed, so a trailing blank alone changes nothing here.
    QString signature = m_state->search().trimmed() + QLatin1Char('|') + QString::number(overviewColumns(width));
    for (const auto& category : matching) signature += QLatin1Char('|') + category.key;
    if (m_overview && signature == m_overviewFor) {
        m_overview->show();
        return;
    }
    m_overviewFor = signature;
    const auto pick = [this](const QString& key) { choose(key); };
    replace(m_main, m_overview, settingsOverview(*m_state, matching, width, pick, m_column), 0);
}

void SettingsPage::drawCategory(const std::vector<SettingsCategory>& visible)
{
    const QString key = m_state->selected();
    // The page is built once for a key and then reused on later redraws, so state changes do not
    // discard its panels. Only the last category is kept; opening another one replaces it.
    if (m_category && key == m_categoryFor) {
        m_category->show();
        return;
    }
    m_categoryFor = key;
    const auto found = std::find_if(visible.begin(), visible.end(), [&key](const auto& entry) { return entry.key == key; });

    auto* page = new QWidget(m_column);
    page->setObjectName(QStringLiteral("settings-category-page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* back = textButton(overviewTitle(), page);
    back->setObjectName(QStringLiteral("settings-back"));
    back->setIcon(settingsIcon(QStringLiteral("arrow-back"), tone(Palette::primary)));
    back->setIconSize(QSize(Size::mark, Size::mark));
    connect(back, &QPushButton::clicked, this, [this] { choose(overviewKey()); });
    column->addLayout(leftAligned(back));
    column->addWidget(gap(10, page));
    auto* title = titleText(found->title, {kCategoryTitle}, page);
    title->setObjectName(QStringLiteral("settings-category-title"));
    column->addWidget(title);
    column->addWidget(gap(4, page));
    column->addWidget(caption(found->subtitle, page));
    column->addWidget(gap(22, page));
    // content() may return null, for instance when neither connection panel applies; the page then
    // has only its title and subtitle. Otherwise the page takes ownership of the body.
    if (QWidget* body = content(key)) {
        body->setParent(page);
        column->addWidget(body);
    }
    // The index follows the overview, which always stands first.
    replace(m_main, m_category, page, m_overview ? 1 : 0);
}

// Returns a new widget that the caller must give a parent, or null for a key without panels. Keys
// with two panels wrap them in one container, as drawCategory() places a single widget.
QWidget* SettingsPage::content(const QString& key)
{
    // Username, password, shared storage, updates, staff access, WhatsApp and the assistant's
    // sections are placed here by the subsystems that own them.
    if (key == QLatin1String("workspace")) {
        // The callback carries its own copy of the context, so it does not depend on this page
        // still existing when it runs.
        const SectionContext context = m_context;
        return new SharedWorkspaceSection(m_context.api(), [context] { static_cast<void>(context.reopen()); });
    }
    if (key == QLatin1String("account")) return accountSettings(m_context.api());
    if (key == QLatin1String("people")) return new TeamSection(*m_state);
    if (key == QLatin1String("connections")) return connections();
    if (key == QLatin1String("app")) {
        auto* both = new QWidget();
        auto* column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Space::lg);
        column->addWidget(new AppUpdates(both));
        QWidget* help = helpPanel();
        help->setParent(both);
        column->addWidget(help);
        return both;
    }
    if (key == QLatin1String("ai")) {
        auto* both = new QWidget();
        auto* column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Space::lg);
        column->addWidget(new ManagedAiStatus(m_context.api(), both));
        // After a save the page loads again, which with "ai" selected only clears its error line.
        const QPointer<SettingsPageState> state(m_state);
        // A save can outlast the page, so the callback tests a guarded pointer and finishes
        // without loading once the state is gone.
        column->addWidget(new AgentPolicySection(m_context.api(), m_state->owner(), [state]() -> QCoro::Task<void> {
            if (state) co_await state->load();
        }, both));
        return both;
    }
    if (key == QLatin1String("data")) {
        auto* both = new QWidget();
        auto* column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Space::lg);
        column->addWidget(new ExportSection(*m_state, both));
        column->addWidget(new AuditSection(*m_state, both));
        return both;
    }
    return nullptr;
}

// Returns null when neither panel may be shown, so no empty container ends up on the page.
QWidget* SettingsPage::connections()
{
    const PermissionTest can = m_state->permissions();
    const bool tally = tallyPanelShown(m_state->owner(), can);
    const bool whatsApp = whatsAppShown(can);
    if (!tally && !whatsApp) return nullptr;
    auto* both = new QWidget();
    auto* panels = new QVBoxLayout(both);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(Space::lg);
    if (tally) {
        auto* section = new QWidget(both);
        section->setObjectName(QStringLiteral("tally-panel"));
        QVBoxLayout* column = panelColumn(section, QStringLiteral("Tally Bridge"));
        // Children take their parent from the layout, since panelColumn() decides which widget the
        // column belongs to.
        column->addWidget(gap(8, column->parentWidget()));
        auto* about = caption(QStringLiteral("Manage the connection to your Tally company and catalogue."), column->parentWidget());
        about->setWordWrap(true);
        column->addWidget(about);
        column->addWidget(gap(16, column->parentWidget()));
        QPushButton* open = filledButton(QStringLiteral("Open Tally connection"), column->parentWidget());
        open->setObjectName(QStringLiteral("tally-open-connection"));
        open->setIcon(settingsIcon(QStringLiteral("cloud-sync"), tone(Palette::onDark)));
        const SectionContext context = m_context;
        // The connection ends with the page, while the refresh callback given to the import holds
        // its own copy of the context and needs nothing from the page.
        connect(open, &QPushButton::clicked, this, [this, context] {
            openTallyImport(this, context.api(), [context]() { return context.refresh(); });
        });
        column->addLayout(leftAligned(open));
        panels->addWidget(section);
    }
    if (whatsApp) panels->addWidget(new WhatsAppSection(m_context.api(), m_state->owner(), both));
    return both;
}

// Built without a parent; content() puts it under the "app" category. The restart button therefore
// has to select the overview first, as the tour begins there.
QWidget* SettingsPage::helpPanel()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("help-panel"));
    QVBoxLayout* column = panelColumn(section, QStringLiteral("Learn as you explore"));
    QWidget* body = column->parentWidget();
    column->addWidget(gap(8, body));
    auto* about = caption(QStringLiteral("Restart tips here and in other sections as you open them. Completed or "
                                         "skipped tips stay remembered until you restart."),
                          body);
    about->setWordWrap(true);
    column->addWidget(about);
    column->addWidget(gap(16, body));
    auto* restart = restartTourButton([this] {
        choose(overviewKey());
        // The overview's anchors must be on screen before the tour looks for them.
        const QPointer<SettingsPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) GuidedTour::restart(self, true);
        });
    }, body);
    column->addLayout(leftAligned(restart));
    return section;
}

void SettingsPage::followState()
{
    const auto& error = m_state->error();
    // Worked out before the label and row are updated, since that overwrites what it compares. A
    // new or different message counts as appearing; the same one on a later redraw does not, so
    // the user is not pulled back to it. isHidden() looks at the row's own flag, so a page that is
    // off screen does not make an old error look new.
    const bool appeared = error && (m_errorRow->isHidden() || m_error->text() != *error);
    m_error->setText(error.value_or(QString()));
    m_errorRow->setVisible(error.has_value());
    // The line stands under the category's content: bring it into view when it appears.
    if (appeared) {
        const QPointer<QWidget> row(m_errorRow);
        // Waits for the layout to give the row its place. By then the error may have been cleared,
        // hence the visibility test. The 24 leaves some room above or below the row.
        QTimer::singleShot(0, m_scroll, [this, row] {
            if (row && row->isVisible()) m_scroll->ensureWidgetVisible(row, 0, 24);
        });
    }
    m_progress->setVisible(m_state->busy());
    // Tests the untrimmed search, so a field holding only blanks can still be cleared.
    m_clear->setVisible(!m_state->search().isEmpty());
}

QWidget* makeSettingsPage(const SectionContext& context, QWidget* parent)
{
    return new SettingsPage(context, parent);
}
