/*
 * Builds the studio page from the state object and builds it again when the state reports a change
 * in what is shown. rebuild lays out the header, progress bar, error box and tab bar over empty
 * placeholders, and showTab puts the real body in place the first time its tab is chosen. Each tab
 * method turns entries into makers of cards, which fill runs in short turns of the event loop; old
 * bodies are let go in short turns as well. Buttons and switches send their changes through the
 * state, whose signals bring the result back to the page.
 */
#include "customisation/quarn_studio.h"

#include "api/values.h"
#include "customisation/quarn_studio_dialogs.h"
#include "customisation/quarn_studio_state.h"
#include "kit/kit.h"
#include "kit/kit_marks.h"
#include "kit/kit_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kCardGap = Space::m;

// Only JSON true counts; a missing member, null or the text "true" reads as not set.
bool flagged(const Json& entry, const char* key) { return entry.value(key, Json()) == Json(true); }

// The text at `key`, or `fallback` when it is missing, null or empty.
QString textAt(const Json& entry, const char* key, const QString& fallback = {})
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return fallback;
    const QString text = qs(jsonText(*it));
    return text.isEmpty() ? fallback : text;
}

QLabel* cardTitle(const QString& text, qreal size)
{
    auto* title = new QLabel(text);
    title->setFont(nabruFont(size, Weight::bold));
    setTextColor(title, tone(Palette::text));
    return title;
}

Tag* amberTag(const QString& text) { return tag(text, {.color = tone(Palette::warning)}); }

QHBoxLayout* row(QWidget* parent = nullptr)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::s);
    return layout;
}

// A card of a tab: a column at the left, the controls at the right.
Panel* card(QWidget* text, std::initializer_list<QWidget*> controls, const QString& name)
{
    auto* holder = new QWidget;
    auto* layout = row(holder);
    layout->setSpacing(Space::l);
    layout->addWidget(text, 1);
    // Null entries are skipped here, in textColumn and in titleRow, so a caller can pass an
    // optional part as a condition with nullptr on its other side.
    for (QWidget* control : controls)
        if (control) layout->addWidget(control, 0, Qt::AlignTop);
    auto* panel = new Panel(holder, {.padding = Space::l});
    panel->setObjectName(name);
    return panel;
}

QWidget* textColumn(std::initializer_list<QWidget*> parts)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::xs);
    for (QWidget* part : parts)
        if (part) layout->addWidget(part);
    return column;
}

QWidget* titleRow(std::initializer_list<QWidget*> parts)
{
    auto* holder = new QWidget;
    auto* layout = row(holder);
    bool first = true;
    for (QWidget* part : parts) {
        if (!part) continue;
        layout->addWidget(part, first ? 0 : 0, Qt::AlignVCenter);
        first = false;
    }
    // The stretch takes the spare width, which keeps the tags next to the title.
    layout->addStretch(1);
    return holder;
}

// Declared ahead because rebuild calls it, while its body needs CardColumn, which is defined
// further down.
void discardInTurns(QWidget* body);

QWidget* scrolled(QWidget* content)
{
    auto* area = new ClearScrollArea;
    // Lets the area set the width of its content. CardColumn relies on this: the resize it brings
    // is what places the cards at the real width.
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

}  // namespace

QuarnStudio::QuarnStudio(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_state(new QuarnStudioState(context, this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("quarn-studio"));
    m_layout->setContentsMargins(Space::xxxl, Space::xxl, Space::xxxl, Space::xxl);
    m_layout->setSpacing(Space::l);
    connect(m_state, &QuarnStudioState::changed, this, &QuarnStudio::rebuild);
    connect(m_state, &QuarnStudioState::notice, this, [this](const QString& text) { toast(this, text); });
    // The signals are connected and a first page stands before the load begins, so no change that
    // the load reports is missed.
    rebuild();
    m_state->load();
}

void QuarnStudio::rebuild()
{
    // A change of the busy flag alone enables and disables what is there.
    Shown now{m_state->document(), m_state->error(), m_state->loading(), m_state->canView(), m_state->canManage()};
    // These five values decide whether the page is built again. Anything else that rebuild comes
    // to show must join them, or a change in it alone would end in showBusy and never appear.
    if (m_shown && *m_shown == now) {
        showBusy();
        return;
    }
    m_shown = std::move(now);
    // Read before the bar goes, so the chosen tab survives the rebuild. A page without tabs, such
    // as the loading one, leaves the remembered index as it is.
    if (m_tabs) m_tab = m_tabs->currentIndex();
    if (m_bodies) {
        // The bodies leave the layout before it is cleared, because they may hold a thousand cards
        // and are deleted a few at a time instead.
        m_layout->removeWidget(m_bodies);
        discardInTurns(m_bodies);
    }
    clearLayout(m_layout);
    // The returns below can leave these unset. showBusy, showTab and the next rebuild test them
    // for null, so they must not go on pointing at widgets of the old page.
    m_tabs = nullptr;
    m_bodies = nullptr;
    m_progress = nullptr;
    // Without the right to view, the page is this notice alone, and an error from the state takes
    // the place of the general reason.
    if (!m_state->canView()) {
        const QString reason = m_state->error().isEmpty()
                                   ? QStringLiteral("Ask the workspace owner to grant Nabru Quarn permission.")
                                   : m_state->error();
        auto* unavailable = emptyState(QStringLiteral("Nabru Quarn unavailable"), reason);
        unavailable->setObjectName(QStringLiteral("quarn-unavailable"));
        m_layout->addWidget(unavailable);
        m_layout->addStretch(1);
        return;
    }
    const bool busy = m_state->busy();
    const bool manage = m_state->canManage();

    auto* header = new QWidget;
    auto* headerRow = row(header);
    headerRow->setSpacing(Space::l);
    auto* titles = textColumn({titleText(QStringLiteral("Nabru Quarn Studio"), {.size = TextSize::headline}),
                               wrapped(caption(QStringLiteral(
                                   "Customise workflows, fields, macros, validation rules & signed encrypted packs.")))});
    headerRow->addWidget(titles, 1);
    auto* refresh = outlinedButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("quarn-refresh"));
    refresh->setIcon(sectionMark(QStringLiteral("refresh"), tone(Palette::primary)));
    // Records whether the control is enabled when nothing is busy; showBusy reads it to switch
    // controls without a rebuild and leaves widgets without it alone. The name has to match
    // kIdleEnabled below.
    refresh->setProperty("quarnIdleEnabled", true);
    refresh->setEnabled(!busy);
    connect(refresh, &QPushButton::clicked, this, [this] { m_state->load(); });
    headerRow->addWidget(refresh, 0, Qt::AlignTop);
    if (manage) {
        auto* install = filledButton(QStringLiteral("Install .nqpk pack"));
        install->setObjectName(QStringLiteral("quarn-install"));
        install->setIcon(sectionMark(QStringLiteral("verified"), tone(Palette::onDark)));
        install->setProperty("quarnIdleEnabled", true);
        install->setEnabled(!busy);
        connect(install, &QPushButton::clicked, this, [this] { installSignedPackFlow(m_state, this); });
        headerRow->addWidget(install, 0, Qt::AlignTop);
    }
    m_layout->addWidget(header);

    m_progress = new NabruProgress;
    m_progress->setObjectName(QStringLiteral("quarn-progress"));
    m_progress->setVisible(busy || m_state->loading());
    m_layout->addWidget(m_progress);
    if (!m_state->error().isEmpty()) {
        auto* box = new QLabel(m_state->error());
        box->setObjectName(QStringLiteral("quarn-error"));
        box->setWordWrap(true);
        box->setMargin(Space::m);
        const QColor danger = tone(Palette::danger);
        // HexArgb writes the alpha along with the colour, which a plain name() would drop. The
        // three colours fill %1 to %3 in one step and the radius then takes %4.
        box->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; }")
                               .arg(danger.name(QColor::HexArgb), tone(Palette::danger, 0.08).name(QColor::HexArgb),
                                    tone(Palette::danger, 0.3).name(QColor::HexArgb))
                               .arg(Space::s));
        m_layout->addWidget(box);
    }

    // Only a load with no document yet shows the large mark. A refresh keeps the tabs on the old
    // document, with the progress bar above them.
    if (m_state->loading() && m_state->document().empty()) {
        auto* loadingMark = new NabruLoading({.size = Space::x4l});
        loadingMark->setObjectName(QStringLiteral("quarn-loading"));
        m_layout->addStretch(1);
        m_layout->addWidget(loadingMark, 0, Qt::AlignCenter);
        m_layout->addStretch(1);
        return;
    }

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("quarn-tabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    const auto label = [](const char* name, std::size_t count) {
        return QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(count);
    };
    // The order counts: the index of a tab here is the case number in showTab and the number its
    // method passes on to fill.
    m_tabs->addTab(label("Extensions", m_state->extensions().size()));
    m_tabs->addTab(label("Custom Fields", m_state->customFields().size()));
    m_tabs->addTab(label("Quick Macros", m_state->macros().size()));
    m_tabs->addTab(label("Rules", m_state->rules().size()));
    m_tabs->addTab(label("Sealed Packs", m_state->packs().size()));
    m_layout->addWidget(m_tabs);

    // Only the tab shown is built; the others when they are chosen, so a large pack costs one tab.
    m_bodies = new QStackedWidget;
    m_bodies->setObjectName(QStringLiteral("quarn-bodies"));
    // One placeholder for each tab keeps the stack's indices equal to the tab bar's. Having no
    // object name is what tells showTab that a page is not built yet.
    for (int tab = 0; tab < m_tabs->count(); ++tab) m_bodies->addWidget(new QWidget);
    m_layout->addWidget(m_bodies, 1);
    // Set before the signal is connected, and followed by a direct call. So showTab runs exactly
    // once, also when the index is already current and no signal would come.
    m_tabs->setCurrentIndex(m_tab);
    showTab(m_tab);
    connect(m_tabs, &QTabBar::currentChanged, this, &QuarnStudio::showTab);
}

void QuarnStudio::showTab(int tab)
{
    // A tab bar reports -1 when it has no current tab, and a page without tabs has no bodies.
    if (!m_bodies || tab < 0 || tab >= m_bodies->count()) return;
    QWidget* placeholder = m_bodies->widget(tab);
    // A body that was built carries a name, so choosing its tab again only switches to it and
    // keeps its scroll position.
    if (placeholder->objectName().isEmpty()) {
        QWidget* body = nullptr;
        switch (tab) {
        case 0: body = extensionsTab(); break;
        case 1: body = customFieldsTab(); break;
        case 2: body = macrosTab(); break;
        case 3: body = rulesTab(); break;
        default: body = packsTab(); break;
        }
        QWidget* built = scrolled(body);
        built->setObjectName(QStringLiteral("quarn-tab-body"));
        // The new body goes in at the same index and pushes the placeholder one further; taking
        // that out restores the numbering. removeWidget does not delete it, hence the separate
        // call.
        m_bodies->insertWidget(tab, built);
        m_bodies->removeWidget(placeholder);
        placeholder->deleteLater();
    }
    m_bodies->setCurrentIndex(tab);
}

void QuarnStudio::removeEntry(const QString& kind, const QString& name, const QString& path, const QString& okMessage)
{
    QPointer<QuarnStudio> self(this);
    // Everything is passed as a parameter and nothing is captured. Parameters are kept in the
    // coroutine's frame, whereas captures would live in this temporary lambda and be gone after
    // the first wait.
    [](QPointer<QuarnStudio> page, QString kind, QString name, QString path, QString okMessage) -> QCoro::Task<void> {
        const bool remove = co_await confirmDelete(page, kind, name);
        // The page can be closed while the question is open, so it is tested again before its
        // state is used.
        if (!remove || !page) co_return;
        co_await page->m_state->mutate(path, QStringLiteral("DELETE"), std::nullopt, okMessage);
    }(self, kind, name, path, okMessage);
}

void QuarnStudio::switchEntry(const QString& path, bool enabled)
{
    Json body = Json::object();
    body["enabled"] = enabled;
    // The task is not awaited: what comes of it reaches the page through the state's signals. The
    // body holds the new flag and nothing else, such as {"enabled": false}.
    m_state->mutate(path, QStringLiteral("PUT"), body, QString());
}

namespace {

constexpr auto kIdleEnabled = "quarnIdleEnabled";
// How long one turn of building cards may hold the interface thread: the events the cards
// post (layout, polish, paint) take as long again after it.
constexpr int kBatchMs = 5;

// A tab's column of cards, stacked by hand rather than by a box layout: a card added is placed
// alone below the others, where a layout would place every card again on each addition, which
// with a thousand cards holds the interface thread far longer than a turn.
class CardColumn : public QWidget
{
public:
    CardColumn()
    {
        // There is no layout to answer for the column, so its own size policy must say that the
        // height follows from the width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget* item)
    {
        // The parent comes first, since the card is measured with the style it takes on there.
        // Setting a parent hides a widget, so it is shown afterwards, already in its place.
        item->setParent(this);
        m_items.push_back(item);
        m_bottom = place(item, m_bottom);
        item->show();
        updateGeometry();
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The height the cards take at the width they were placed at: another width places them
    // again when the column is resized to it.
    [[nodiscard]] int heightForWidth(int) const override { return m_bottom + kBottom; }
    [[nodiscard]] QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    // A minimum width of zero lets the column shrink with the view, while the full height as
    // minimum makes the area scroll instead of squeezing the cards.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Adding cards makes the column taller, and that too arrives as a resize. Only a new width
        // moves cards, otherwise each addition would place all of them again.
        if (event->size().width() == m_placedWidth) return;
        m_placedWidth = width();
        int y = kTop;
        // A card that has been deleted reads as null and is passed over, so it leaves no gap.
        for (QWidget* item : m_items)
            if (item) y = place(item, y);
        m_bottom = y;
        updateGeometry();
    }

private:
    static constexpr int kTop = Space::xxs;
    static constexpr int kBottom = Space::l;

    // Places `item` at `y` across the column; the top of the next card.
    int place(QWidget* item, int y)
    {
        // The first card sits at kTop without a gap. If it is 60 high, place returns kTop + 60,
        // and the next card starts at kTop + 60 + kCardGap.
        if (y > kTop) y += kCardGap;
        const int across = width();
        // Measured as it will be drawn: the theme's style first.
        item->ensurePolished();
        const QSize hint = item->sizeHint();
        const int height = item->hasHeightForWidth() ? item->heightForWidth(across) : hint.height();
        // The height for the width can be less than the card's minimum, and the larger one is
        // taken so that nothing is cut off.
        item->setGeometry(0, y, across, std::max(height, item->minimumSizeHint().height()));
        // Read back from the widget, because setGeometry keeps to the card's own size limits and
        // may have changed the height asked for.
        return y + item->height();
    }

    // The column does not learn when a card is deleted, so the pointers have to clear themselves.
    std::vector<QPointer<QWidget>> m_items;
    int m_bottom = kTop;
    // No real width equals -1, so the first resize always places the cards.
    int m_placedWidth = -1;
};

CardColumn* tabColumn() { return new CardColumn; }

// Lets go of the tabs' bodies a few cards a turn.
void discardInTurns(QWidget* body)
{
    // Out of sight at once: hiding or deleting a thousand cards in one go would hold the
    // interface thread; moved past the page's corner they are neither drawn nor reached.
    body->move(-body->width() - 1, -body->height() - 1);
    // Moving a widget leaves the keyboard focus where it is, and keys would still reach a control
    // that nobody sees.
    if (QWidget* focused = QApplication::focusWidget(); focused && body->isAncestorOf(focused)) focused->clearFocus();
    auto cards = std::make_shared<std::vector<QPointer<QWidget>>>();
    // A card is a direct child of a CardColumn. The widgets inside it are not listed, since they
    // go when their card is deleted.
    for (QWidget* widget : body->findChildren<QWidget*>())
        if (dynamic_cast<CardColumn*>(widget->parentWidget())) cards->emplace_back(widget);
    // The page can be destroyed before the last turn and takes the body with it; the pointer then
    // reads null and deleting it does nothing.
    QPointer<QWidget> whole(body);
    auto step = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, because a shared pointer inside its own captures would
    // keep it alive for good. The queued timer holds the strong one, so the function lives exactly
    // as long as a turn is waiting.
    std::weak_ptr<std::function<void()>> again = step;
    *step = [cards, whole, again] {
        QElapsedTimer turn;
        turn.start();
        // The clock is read before each card, so a turn can run over by one card at most. Cards
        // that are gone already read as null and cost nothing.
        while (!cards->empty() && turn.elapsed() < kBatchMs) {
            delete cards->back().data();
            cards->pop_back();
        }
        // With the cards gone, only the scroll areas and the emptied columns are left, few enough
        // to delete in one go.
        if (cards->empty()) delete whole.data();
        else if (const auto strong = again.lock()) QTimer::singleShot(0, whole, [strong] { (*strong)(); });
    };
    // Nothing is deleted within the call itself, so a rebuild set off by a control on a card does
    // not destroy the sender during its own signal.
    QTimer::singleShot(0, body, [step] { (*step)(); });
}

// A control that changes something: enabled when `idle` holds and the studio is not busy.
template <typename W>
W* changeControl(W* widget, bool idle, bool busy)
{
    // Being allowed and being busy are kept apart. For a user who may not manage, idle is false,
    // so showBusy still leaves the control disabled when the work ends.
    widget->setProperty(kIdleEnabled, idle);
    widget->setEnabled(idle && !busy);
    return widget;
}

QCheckBox* entrySwitch(bool on, bool responds, bool busy, const QString& name)
{
    auto* box = new QCheckBox;
    box->setObjectName(name);
    // Set here, before the caller connects toggled, so building a card sends no request.
    box->setChecked(on);
    box->setToolTip(on ? QStringLiteral("On") : QStringLiteral("Off"));
    return changeControl(box, responds, busy);
}

QToolButton* removeButton(const QString& tooltip, bool busy, const QString& name)
{
    auto* button = iconButton(sectionMark(QStringLiteral("bin"), tone(Palette::danger)), tooltip);
    button->setObjectName(name);
    return changeControl(button, true, busy);
}

QPushButton* newButton(const QString& text, bool busy, const QString& name)
{
    auto* button = filledButton(text);
    button->setObjectName(name);
    button->setIcon(sectionMark(QStringLiteral("plus"), tone(Palette::onDark)));
    return changeControl(button, true, busy);
}

QWidget* leftAligned(QWidget* widget)
{
    auto* holder = new QWidget;
    auto* layout = row(holder);
    layout->addWidget(widget);
    layout->addStretch(1);
    return holder;
}

QString encoded(const Json& entry, const char* key, const char* fallbackKey = nullptr)
{
    QString identity = textAt(entry, key);
    // An entry without the first member is addressed by the second: a rule with no "id" and the
    // "key" r1 is reached through r1.
    if (identity.isEmpty() && fallbackKey) identity = textAt(entry, fallbackKey);
    return pathSegment(identity);
}

}  // namespace

void QuarnStudio::fill(QWidget* column, std::vector<std::function<QWidget*()>> makers, int tab)
{
    // The cast is not checked, so the column must come from tabColumn. The signature says QWidget
    // because CardColumn is known in this file alone.
    auto* cards = static_cast<CardColumn*>(column);
    // Cards are added a few at a time, each turn short, so a pack of a thousand entries never
    // holds the interface thread.
    auto pending = std::make_shared<std::vector<std::function<QWidget*()>>>(std::move(makers));
    // The position is shared by the turns: each goes on at the maker where the one before stopped,
    // which keeps the cards in order.
    auto next = std::make_shared<std::size_t>(0);
    auto step = std::make_shared<std::function<void()>>();
    QPointer<QWidget> target(column);
    // Weak for the same reason as in discardInTurns: the function must not own itself.
    std::weak_ptr<std::function<void()>> again = step;
    *step = [this, target, cards, pending, next, again, tab] {
        // The column sits inside the page by the time a turn runs, so as long as it exists, the
        // page that the makers use exists too.
        if (!target) return;
        QElapsedTimer turn;
        turn.start();
        while (*next < pending->size() && turn.elapsed() < kBatchMs)
            cards->add((*pending)[(*next)++]());
        if (*next < pending->size()) {
            if (const auto strong = again.lock()) QTimer::singleShot(0, target, [strong] { (*strong)(); });
        } else {
            // Comes for an empty list as well: a tab without entries passes no makers, and its
            // first turn arrives straight here.
            emit tabBuilt(tab);
        }
    };
    // The first turn too waits for the event loop: choosing a tab returns at once.
    QTimer::singleShot(0, column, [step] { (*step)(); });
}

void QuarnStudio::showBusy()
{
    const bool busy = m_state->busy();
    // Covers the header and the cards of every tab built so far; widgets that lack the property
    // give an invalid value and are left as they are.
    for (QWidget* control : findChildren<QWidget*>())
        if (const QVariant idle = control->property(kIdleEnabled); idle.isValid()) control->setEnabled(idle.toBool() && !busy);
    if (m_progress) m_progress->setVisible(busy || m_state->loading());
}

QWidget* QuarnStudio::extensionsTab()
{
    auto* column = tabColumn();
    const auto entries = m_state->extensions();
    if (entries.empty()) {
        column->add(emptyState(QStringLiteral("No Quarn extensions yet"),
                                               QStringLiteral("Enable built-in capabilities or install a signed pack.")));
        fill(column, {}, 0);
        return column;
    }
    const bool manage = m_state->canManage();
    const bool busy = m_state->busy();
    // The makers run in later turns, when this method has returned, so each keeps its own copy of
    // the entry and the flags.
    std::vector<std::function<QWidget*()>> makers;
    for (const Json& extension : entries)
        makers.push_back([this, extension, manage, busy]() -> QWidget* {
            const QString key = textAt(extension, "key");
            auto* title = titleRow({cardTitle(textAt(extension, "name", key), TextSize::cardTitle),
                                    tag(textAt(extension, "category", QStringLiteral("Custom"))),
                                    flagged(extension, "isSealed") ? amberTag(QStringLiteral("SEALED PACK")) : nullptr});
            const QString description = textAt(extension, "description");
            auto* text = textColumn({title, description.isEmpty() ? nullptr : wrapped(caption(description))});
            // Managing is the only condition here, so the switch of a sealed extension works too,
            // unlike that of a sealed rule.
            auto* on = entrySwitch(flagged(extension, "enabled"), manage, busy, QStringLiteral("extension-switch"));
            connect(on, &QCheckBox::toggled, this,
                    [this, path = QStringLiteral("/quarn/extensions/") + pathSegment(key)](bool enabled) {
                        switchEntry(path, enabled);
                    });
            return card(text, {on}, QStringLiteral("extension-card"));
        });
    fill(column, std::move(makers), 0);
    return column;
}

QWidget* QuarnStudio::customFieldsTab()
{
    auto* column = tabColumn();
    const bool manage = m_state->canManage();
    const bool busy = m_state->busy();
    if (manage) {
        auto* create = newButton(QStringLiteral("New custom field (UDF+)"), busy, QStringLiteral("quarn-new-field"));
        connect(create, &QPushButton::clicked, this, [this] { openCustomFieldDialog(*m_state, this); });
        // Added directly and not as a maker, so the button is there before the first turn runs.
        column->add(leftAligned(create));
    }
    const auto entries = m_state->customFields();
    if (entries.empty()) {
        column->add(emptyState(
            QStringLiteral("No custom fields configured"),
            QStringLiteral("Add workspace-specific dropdowns, currency fields, dates or switches to Customers, Articles, "
                           "Quotations or Orders.")));
        fill(column, {}, 1);
        return column;
    }
    std::vector<std::function<QWidget*()>> makers;
    // Groups follow the order of fieldTargets(), and fields keep the document's order within their
    // group.
    for (const auto& target : fieldTargets()) {
        bool headed = false;
        for (const Json& field : entries) {
            if (field.value("target", Json()) != Json(us(target.value))) continue;
            if (!headed) {
                // The heading is a maker of its own, queued just before the group's first field. A
                // target without fields therefore gets no heading.
                makers.push_back([title = target.label]() -> QWidget* {
                    auto* heading = sectionLabel(title);
                    heading->setObjectName(QStringLiteral("field-group"));
                    return heading;
                });
                headed = true;
            }
            makers.push_back([this, field, manage, busy]() -> QWidget* {
                const QString key = textAt(field, "key");
                const QString name = textAt(field, "label", key);
                const bool sealed = flagged(field, "isSealed");
                auto* title =
                    titleRow({cardTitle(name, TextSize::lead), tag(textAt(field, "type", QStringLiteral("text")).toUpper()),
                              flagged(field, "required") ? amberTag(QStringLiteral("REQUIRED")) : nullptr,
                              flagged(field, "showInPdf") ? tag(QStringLiteral("PDF")) : nullptr,
                              sealed ? amberTag(QStringLiteral("SEALED")) : nullptr});
                auto* text =
                    textColumn({title, caption(QStringLiteral("Key: %1 · Order: %2").arg(key).arg(listedSortOrder(field)))});
                // Stays null for a sealed field or a user who may not manage, and card then leaves
                // the place out.
                QToolButton* remove = nullptr;
                if (manage && !sealed) {
                    remove = removeButton(QStringLiteral("Remove field"), busy, QStringLiteral("field-remove"));
                    const QString path = QStringLiteral("/quarn/custom-fields/") + encoded(field, "id");
                    connect(remove, &QToolButton::clicked, this, [this, name, path] {
                        removeEntry(QStringLiteral("custom field"), name, path, QStringLiteral("Custom field removed."));
                    });
                }
                return card(text, {remove}, QStringLiteral("field-card"));
            });
        }
    }
    fill(column, std::move(makers), 1);
    return column;
}

QWidget* QuarnStudio::macrosTab()
{
    auto* column = tabColumn();
    const bool manage = m_state->canManage();
    const bool busy = m_state->busy();
    if (manage) {
        auto* create = newButton(QStringLiteral("New quick macro"), busy, QStringLiteral("quarn-new-macro"));
        connect(create, &QPushButton::clicked, this, [this] { openMacroDialog(*m_state, this); });
        column->add(leftAligned(create));
    }
    const auto entries = m_state->macros();
    if (entries.empty()) {
        column->add(emptyState(QStringLiteral("No quick macros yet"),
                                               QStringLiteral("Create reusable message or note templates.")));
        fill(column, {}, 2);
        return column;
    }
    std::vector<std::function<QWidget*()>> makers;
    for (const Json& macro : entries)
        makers.push_back([this, macro, manage, busy]() -> QWidget* {
            const QString key = textAt(macro, "key");
            const QString name = textAt(macro, "label", key);
            const bool sealed = flagged(macro, "isSealed");
            // The key is shown as a tag in front of the name, with "M" holding the place when a
            // macro has none.
            auto* title = titleRow({tag(key.isEmpty() ? QStringLiteral("M") : key), cardTitle(name, TextSize::lead),
                                    tag(textAt(macro, "scope", QStringLiteral("All")), {.color = tone(Palette::muted)}),
                                    sealed ? amberTag(QStringLiteral("SEALED")) : nullptr});
            const QString templateText = textAt(macro, "template");
            auto* text = textColumn({title, templateText.isEmpty() ? nullptr : wrapped(caption(templateText))});
            QToolButton* remove = nullptr;
            // A sealed macro has no remove button, even for a user who may manage.
            if (manage && !sealed) {
                remove = removeButton(QStringLiteral("Remove macro"), busy, QStringLiteral("macro-remove"));
                const QString path = QStringLiteral("/quarn/macros/") + encoded(macro, "id");
                connect(remove, &QToolButton::clicked, this, [this, name, path] {
                    removeEntry(QStringLiteral("quick macro"), name, path, QStringLiteral("Quick macro removed."));
                });
            }
            return card(text, {remove}, QStringLiteral("macro-card"));
        });
    fill(column, std::move(makers), 2);
    return column;
}

QWidget* QuarnStudio::rulesTab()
{
    auto* column = tabColumn();
    const bool manage = m_state->canManage();
    const bool busy = m_state->busy();
    if (manage) {
        auto* create = newButton(QStringLiteral("New Quarn rule"), busy, QStringLiteral("quarn-new-rule"));
        connect(create, &QPushButton::clicked, this, [this] { openRuleDialog(*m_state, this); });
        column->add(leftAligned(create));
    }
    const auto entries = m_state->rules();
    if (entries.empty()) {
        column->add(emptyState(
            QStringLiteral("No rules configured"),
            QStringLiteral("Add validation guards (required fields, max discount) or visual row highlights.")));
        fill(column, {}, 3);
        return column;
    }
    std::vector<std::function<QWidget*()>> makers;
    for (const Json& rule : entries)
        makers.push_back([this, rule, manage, busy]() -> QWidget* {
            const QString key = textAt(rule, "key");
            const QString name = textAt(rule, "name", key);
            const bool sealed = flagged(rule, "isSealed");
            auto* title = titleRow({cardTitle(name, TextSize::lead), tag(textAt(rule, "trigger", QStringLiteral("rule"))),
                                    sealed ? amberTag(QStringLiteral("SEALED")) : nullptr});
            // For a sealed rule a fixed line takes the place of the key. Otherwise the key is
            // shown, or the id when there is no key.
            auto* text = textColumn({title, caption(sealed ? QStringLiteral("Protected logic inside sealed commercial pack")
                                                           : QStringLiteral("Key: ") + textAt(rule, "key", textAt(rule, "id")))});
            // The switch and the remove button share this identity, so both reach the same rule
            // even when it has no id.
            const QString identity = encoded(rule, "id", "key");
            // A sealed rule still shows whether it is on, but its switch stays disabled even for a
            // user who may manage.
            auto* on = entrySwitch(flagged(rule, "enabled"), manage && !sealed, busy, QStringLiteral("rule-switch"));
            connect(on, &QCheckBox::toggled, this,
                    [this, path = QStringLiteral("/quarn/rules/") + identity](bool enabled) { switchEntry(path, enabled); });
            // Typed as a plain widget because it may become a button, an empty spacer or nothing.
            QWidget* remove = nullptr;
            // A user who may not manage sees no remove button on any rule, so the switches line up
            // without a spacer.
            if (manage && sealed) {
                // Holds the place of the remove button, so the switches stand in one column.
                const std::unique_ptr<QToolButton> probe(removeButton(QString(), busy, QString()));
                remove = new QWidget;
                remove->setFixedSize(probe->sizeHint());
            } else if (manage) {
                auto* button = removeButton(QStringLiteral("Remove rule"), busy, QStringLiteral("rule-remove"));
                remove = button;
                const QString path = QStringLiteral("/quarn/rules/") + identity;
                connect(button, &QToolButton::clicked, this, [this, name, path] {
                    removeEntry(QStringLiteral("Quarn rule"), name, path, QStringLiteral("Quarn rule removed."));
                });
            }
            return card(text, {on, remove}, QStringLiteral("rule-card"));
        });
    fill(column, std::move(makers), 3);
    return column;
}

QWidget* QuarnStudio::packsTab()
{
    auto* column = tabColumn();
    const bool manage = m_state->canManage();
    const bool busy = m_state->busy();
    // This row is always there, since the export button is offered without the right to manage;
    // only the install button depends on it.
    auto* buttons = new QWidget;
    auto* buttonRow = row(buttons);
    if (manage) {
        auto* install = changeControl(filledButton(QStringLiteral("Install .nqpk / .dqpk / .json")), true, busy);
        install->setObjectName(QStringLiteral("quarn-packs-install"));
        connect(install, &QPushButton::clicked, this, [this] { installSignedPackFlow(m_state, this); });
        buttonRow->addWidget(install);
    }
    auto* exportButton = changeControl(outlinedButton(QStringLiteral("Export unsealed .nbext.json")), true, busy);
    exportButton->setObjectName(QStringLiteral("quarn-export"));
    exportButton->setIcon(sectionMark(QStringLiteral("download"), tone(Palette::primary)));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportJsonDialog(m_state, this); });
    buttonRow->addWidget(exportButton);
    buttonRow->addStretch(1);
    column->add(buttons);

    const auto entries = m_state->packs();
    if (entries.empty()) {
        column->add(emptyState(
            QStringLiteral("No signed Quarn packs installed"),
            QStringLiteral("Install a verified encrypted .nqpk or .dqpk custom modification pack issued by Corvelo.")));
        fill(column, {}, 4);
        return column;
    }
    std::vector<std::function<QWidget*()>> makers;
    for (const Json& pack : entries)
        makers.push_back([this, pack, manage, busy]() -> QWidget* {
            const QString packId = textAt(pack, "packId");
            const QString name = textAt(pack, "name", packId);
            auto* title = titleRow({cardTitle(name, TextSize::cardTitle),
                                    tag(QStringLiteral("v") + textAt(pack, "version", QStringLiteral("1.0.0")))});
            const QString description = textAt(pack, "description");
            auto* text = textColumn(
                {title,
                 wrapped(caption(QStringLiteral("Publisher: %1 · Fingerprint: %2")
                                     .arg(textAt(pack, "publisher", QStringLiteral("Corvelo Official")),
                                          textAt(pack, "signatureFingerprint", QStringLiteral("—"))))),
                 description.isEmpty() ? nullptr : wrapped(caption(description))});
            // Both controls start from this path: for the segment p1 the switch sends PUT to
            // /quarn/packs/p1/enabled, and uninstalling sends DELETE to /quarn/packs/p1.
            const QString path = QStringLiteral("/quarn/packs/") + pathSegment(packId);
            auto* on = entrySwitch(flagged(pack, "enabled"), manage, busy, QStringLiteral("pack-switch"));
            connect(on, &QCheckBox::toggled, this,
                    [this, path](bool enabled) { switchEntry(path + QStringLiteral("/enabled"), enabled); });
            QToolButton* remove = nullptr;
            // Packs are removed as a whole here, whereas sealed fields, macros and rules have no
            // remove button in their own tabs.
            if (manage) {
                remove = removeButton(QStringLiteral("Uninstall pack"), busy, QStringLiteral("pack-remove"));
                connect(remove, &QToolButton::clicked, this, [this, name, path] {
                    removeEntry(QStringLiteral("sealed pack"), name, path, QStringLiteral("Quarn pack uninstalled."));
                });
            }
            return card(text, {on, remove}, QStringLiteral("pack-card"));
        });
    fill(column, std::move(makers), 4);
    return column;
}
