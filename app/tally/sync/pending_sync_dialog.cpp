/*
 * Shows the queued changes, the items needing attention, the customer switch and the last receipt,
 * all drawn from one JSON summary held in m_data. redraw throws the whole body away and builds it
 * again from m_data and m_busy, so a change is made by setting those and redrawing, not by editing
 * widgets. Discard, retry and the switch go through run, which disables the controls, awaits a
 * callback from m_input, takes over the summary it answers and redraws. Discarding everything
 * first asks in a second dialog. The service is reached only through those callbacks.
 */
#include "tally/sync/pending_sync_dialog.h"

#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "tally/sync/pending_sync_items.h"
#include "tally/sync/tally_sync_icons.h"
#include "tally/sync/tally_sync_values.h"
#include "tally/sync/tally_sync_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kCardRadius = 14;
constexpr qreal kTitleSize = 13.5;
constexpr qreal kDurationSize = 12.5;
constexpr int kIconBox = Size::mark;

// The body asks for no least height: its wrapped lines would add up their narrowest heights, and
// the scrolling area would leave that much room under them. Its height for the width serves.
class QueueBody : public QWidget
{
public:
    // Only the height is given up; the width still keeps the body from becoming narrower than its
    // contents allow.
    [[nodiscard]] QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

QLabel* iconLabel(const QIcon& icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(kIconBox, kIconBox));
    label->setFixedSize(kIconBox, kIconBox);
    return label;
}

// A missing or null id becomes nullopt, so that "no id" stays distinct from an id text. The
// contains test has to precede item[key], because indexing a const JSON object with a missing key
// is not allowed.
std::optional<QString> idOf(const Json& item, const char* key)
{
    if (!item.is_object() || !item.contains(key) || item[key].is_null()) return std::nullopt;
    return shownText(item[key]);
}

// Entries that are not objects are dropped, so callers can use item.value() directly, and the
// counts in the headings match the cards drawn. The items are copies and stay valid when m_data is
// replaced.
std::vector<Json> listAt(const Json& map, const char* key)
{
    const Json list = map.is_object() ? map.value(key, Json()) : Json();
    std::vector<Json> items;
    if (list.is_array())
        for (const Json& item : list)
            if (item.is_object()) items.push_back(item);
    return items;
}

// A card of one item: its mark, title and line, then its buttons at the right.
QWidget* itemCard(const QColor& fill, const QColor& border, const QIcon& icon, const QString& title,
                  const QString& text, const QColor& textColour, QWidget* parent)
{
    auto* card = new SyncCard(fill, border, kCardRadius, parent);
    // This row is the card's own layout. attentionPart and stagedPart get it back through
    // card->layout(), cast it to QHBoxLayout and append their buttons, so it has to keep that
    // type.
    auto* row = line(card, Space::sm);
    row->setContentsMargins(Space::ml, Space::m, Space::sm, Space::m);
    row->addWidget(iconLabel(icon, card), 0, Qt::AlignTop);
    auto* texts = new QWidget(card);
    auto* col = column(texts, Space::xxs);
    auto* heading = syncText(title, tone(Palette::text), nabruFont(kTitleSize, Weight::bold), texts);
    heading->setObjectName(QStringLiteral("pending-sync-item-title"));
    col->addWidget(heading);
    auto* body = syncText(text, textColour, nabruFont(TextSize::small), texts);
    body->setObjectName(QStringLiteral("pending-sync-item-text"));
    col->addWidget(body);
    // The stretch gives the texts all spare width, which pushes the buttons added later to the
    // right edge.
    row->addWidget(texts, 1);
    return card;
}

QToolButton* closeMark(const QString& tooltip, QWidget* parent)
{
    auto* button = iconButton(markIcon(Mark::Close, tone(Palette::muted)), tooltip, parent);
    button->setObjectName(QStringLiteral("pending-sync-close-mark"));
    return button;
}

}  // namespace

// m_data is read from m_input, so m_input has to be declared first. A summary that is no object
// becomes an empty one, which lets the drawing methods call value() without a check and show an
// empty queue.
PendingSyncDialog::PendingSyncDialog(PendingSyncInput input, QWidget* parent)
    : DialogFrame(QStringLiteral("Catalogue sync queue"),
                  QStringLiteral("Changes made in Nabru are batched cleanly and pushed to Tally when you click Sync "
                                 "Catalogue."),
                  new QueueBody, nullptr, parent),
      m_input(std::move(input)), m_data(m_input.summary.is_object() ? m_input.summary : Json::object())
{
    setObjectName(QStringLiteral("pending-sync-dialog"));
    m_content = body();
    // Gives the body the vertical layout that redraw fetches and casts, so it must come before the
    // first redraw.
    column(m_content, Space::m);
    redraw();
}

// Rebuilds everything below the header. It can run inside the click of a button it is about to
// remove, which is why old widgets are released through the event loop.
void PendingSyncDialog::redraw()
{
    auto* body = static_cast<QVBoxLayout*>(m_content->layout());
    while (QLayoutItem* item = body->takeAt(0)) {
        // Later: a card's own button redraws the dialog from its click.
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop; until then the old widget is still a child of
            // the body and would be painted over the new ones if it were not hidden.
            widget->hide();
            widget->deleteLater();
        }
        // Deletes only the layout's entry, which does not own the widget. The stretch at the end
        // has no widget and is fully removed here.
        delete item;
    }
    // The old switch went away with its panel, and partyPart may return without making a new one.
    m_party = nullptr;
    attentionPart(body);
    stagedPart(body);
    partyPart(body);
    receiptPart(body);
    // Takes the height left over, so that a short queue stays at the top instead of being spread
    // out.
    body->addStretch(1);

    drawActions();
}

// The action row holds only what is offered; without either button the dialog has none.
void PendingSyncDialog::drawActions()
{
    const bool queued = !listAt(m_data, "stagedItems").empty() || !listAt(m_data, "attentionItems").empty();
    // The buttons are made anew at each drawing, so the pointers are cleared first and stay null
    // for a button that is not offered.
    m_discardAll = nullptr;
    m_syncNow = nullptr;
    if (!queued && !m_input.canSync) {
        setActions(nullptr);
        return;
    }
    auto* actions = new DialogActions;
    if (queued) {
        m_discardAll = actions->add(textButton(QStringLiteral("Discard all")));
        m_discardAll->setObjectName(QStringLiteral("pending-sync-discard-all"));
        setButtonDanger(m_discardAll);
        m_discardAll->setEnabled(!m_busy);
        connect(m_discardAll, &QPushButton::clicked, this, [this] { discardAll(); });
    }
    if (m_input.canSync) {
        m_syncNow = actions->add(filledButton(QStringLiteral("Sync Catalogue now")));
        m_syncNow->setObjectName(QStringLiteral("pending-sync-now"));
        m_syncNow->setIcon(syncIcon(QStringLiteral("sync"), tone(Palette::onDark)));
        // Asks for bridgeReady in the summary being shown, so the button follows the dialog's own
        // data and changes only when a redraw brings a different answer.
        m_syncNow->setEnabled(!m_busy && exactlyTrue(m_data, "bridgeReady"));
        connect(m_syncNow, &QPushButton::clicked, this, [this] {
            if (m_input.onSyncNow) m_input.onSyncNow();
        });
    }
    setActions(actions);
}

void PendingSyncDialog::attentionPart(QVBoxLayout* body)
{
    const std::vector<Json> items = listAt(m_data, "attentionItems");
    if (items.empty()) return;
    auto* heading = new QWidget(m_content);
    auto* headingRow = line(heading, Space::s);
    headingRow->addWidget(sectionLabel(QStringLiteral("Needs attention (%1)").arg(items.size()), heading), 1,
                          Qt::AlignVCenter);
    // One retryable item is enough to offer the common button. It passes no ids, whereas the Retry
    // button of a card passes those of its item.
    const bool anyRetry = std::any_of(items.begin(), items.end(), [](const Json& item) { return exactlyTrue(item, "canRetry"); });
    if (anyRetry) {
        auto* requeue = textButton(QStringLiteral("Re-queue retryable items"), heading);
        requeue->setObjectName(QStringLiteral("pending-sync-requeue"));
        requeue->setEnabled(!m_busy);
        connect(requeue, &QPushButton::clicked, this, [this] { retry(std::nullopt, std::nullopt); });
        headingRow->addWidget(requeue);
    }
    body->addWidget(heading);
    for (const Json& item : items) {
        // A missing message reads as null here, just like an explicit null, and both get the
        // general sentence.
        const Json message = item.value("message", Json());
        QWidget* card = itemCard(tone(Palette::danger, 0.05), tone(Palette::danger, 0.3),
                                 syncIcon(QStringLiteral("warning"), tone(Palette::danger)), itemTitle(item),
                                 message.is_null() ? QStringLiteral("Needs review before syncing again.") : shownText(message),
                                 tone(Palette::text), m_content);
        card->setObjectName(QStringLiteral("pending-sync-attention"));
        auto* row = static_cast<QHBoxLayout*>(card->layout());
        // The ids are copied into the click handlers, because the item is a local copy that is
        // gone by the time a button is pressed. Either id may be absent.
        const std::optional<QString> product = idOf(item, "productId");
        const std::optional<QString> record = idOf(item, "recordId");
        if (exactlyTrue(item, "canRetry")) {
            auto* again = textButton(QStringLiteral("Retry"), card);
            again->setObjectName(QStringLiteral("pending-sync-retry"));
            again->setEnabled(!m_busy);
            connect(again, &QPushButton::clicked, this, [this, product, record] { retry(product, record); });
            row->addWidget(again, 0, Qt::AlignTop);
        }
        auto* dismiss = closeMark(QStringLiteral("Dismiss item"), card);
        dismiss->setEnabled(!m_busy);
        // Dismissing sends the fixed kind "attention", while a staged card sends the kind of its
        // own item.
        connect(dismiss, &QToolButton::clicked, this,
                [this, product, record] { discard(QStringLiteral("attention"), product, record); });
        row->addWidget(dismiss, 0, Qt::AlignTop);
        body->addWidget(card);
    }
}

void PendingSyncDialog::stagedPart(QVBoxLayout* body)
{
    const std::vector<Json> staged = listAt(m_data, "stagedItems");
    if (staged.empty()) {
        // The "nothing waiting" panel is for a queue that is empty altogether. With only attention
        // items the section is left out, since their cards already show that something is open.
        if (!listAt(m_data, "attentionItems").empty()) return;
        auto* panel = new SyncCard(tone(Palette::fieldFill), tone(Palette::border), kCardRadius, m_content);
        panel->setObjectName(QStringLiteral("pending-sync-nothing"));
        auto* row = line(panel, Space::sm);
        row->setContentsMargins(Space::ml, Space::ml, Space::ml, Space::ml);
        row->addWidget(iconLabel(syncIcon(QStringLiteral("check"), tone(Palette::primary)), panel));
        row->addWidget(syncText(QStringLiteral("No local changes waiting to push to Tally."), tone(Palette::text),
                                nabruFont(TextSize::label, Weight::semibold), panel),
                       1);
        body->addWidget(panel);
        return;
    }
    body->addWidget(sectionLabel(QStringLiteral("Pending Nabru → Tally (%1)").arg(staged.size()), m_content));
    for (const Json& item : staged) {
        const QString kind = shownText(item.value("kind", Json()));
        QWidget* card = itemCard(tone(Palette::fieldFill), tone(Palette::border),
                                 syncIcon(iconForKind(kind), tone(Palette::primary)), itemTitle(item), describeItem(item),
                                 tone(Palette::muted), m_content);
        card->setObjectName(QStringLiteral("pending-sync-staged"));
        const std::optional<QString> product = idOf(item, "productId");
        const std::optional<QString> record = idOf(item, "recordId");
        auto* drop = closeMark(QStringLiteral("Discard staged change"), card);
        drop->setEnabled(!m_busy);
        connect(drop, &QToolButton::clicked, this, [this, kind, product, record] { discard(kind, product, record); });
        static_cast<QHBoxLayout*>(card->layout())->addWidget(drop, 0, Qt::AlignTop);
        body->addWidget(card);
    }
}

void PendingSyncDialog::partyPart(QVBoxLayout* body)
{
    // Without a default company there is no switch, and m_party stays null.
    if (shownText(m_data.value("defaultCompanyGuid", Json())).isEmpty()) return;
    auto* panel = new SyncCard(tone(Palette::fieldFill), tone(Palette::border), kCardRadius, m_content);
    auto* col = column(panel, Space::xxs);
    col->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    m_party = new QCheckBox(QStringLiteral("Also sync Tally customers in Delta Sync"), panel);
    m_party->setObjectName(QStringLiteral("pending-sync-parties"));
    m_party->setFont(nabruFont(TextSize::body, Weight::semibold));
    // Ticked only for an exact true, so a missing setting shows as off.
    m_party->setChecked(exactlyTrue(mapAt(m_data, "autoSync"), "syncParties"));
    m_party->setEnabled(!m_busy);
    col->addWidget(m_party);
    auto* note = caption(QStringLiteral("Optional · OFF by default. Imports Tally Sundry Debtors (multiple phones, GSTIN, "
                                        "credit terms) during catalogue delta sync."),
                         panel);
    note->setWordWrap(true);
    col->addWidget(note);
    // By the time clicked arrives the box has already flipped. Ticking it gives on = true; the box
    // is set back to unticked, the request carries true, and the redraw after success ticks it
    // from m_data. The signal must stay clicked: setChecked emits toggled, so a handler on toggled
    // would call itself.
    connect(m_party, &QCheckBox::clicked, this, [this](bool on) {
        // Shown as stored until the request succeeded.
        m_party->setChecked(!on);
        setSyncParties(on);
    });
    body->addWidget(panel);
}

void PendingSyncDialog::receiptPart(QVBoxLayout* body)
{
    const Json run = m_data.value("lastCompletedRun", Json());
    // With no completed run in the summary the whole section is left out, heading included.
    if (!run.is_object()) return;
    body->addWidget(sectionLabel(QStringLiteral("Last sync receipt"), m_content));
    auto* panel = new SyncCard(tone(Palette::fieldFill), tone(Palette::border), kCardRadius, m_content);
    panel->setObjectName(QStringLiteral("pending-sync-receipt"));
    auto* col = column(panel, Space::s);
    col->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    auto* first = new QWidget(panel);
    auto* firstRow = line(first, Space::s);
    auto* title = syncText(receiptTitle(run), tone(Palette::text), nabruFont(TextSize::label, Weight::bold), first);
    title->setObjectName(QStringLiteral("pending-sync-receipt-title"));
    firstRow->addWidget(title, 1);
    auto* duration = figureText(receiptDuration(run), tabularStyle(tone(Palette::primary), kDurationSize), first);
    duration->setObjectName(QStringLiteral("pending-sync-receipt-duration"));
    firstRow->addWidget(duration, 0, Qt::AlignVCenter);
    col->addWidget(first);
    auto* tags = new QWidget(panel);
    // The tags vary in number with the run, so they go into a wrapping row rather than a fixed
    // one.
    auto* tagRow = new WrapRow(Space::xs, Space::xs, tags);
    for (const ReceiptTag& entry : receiptTags(run)) {
        TagOptions options;
        if (entry.warns) options.color = tone(Palette::warning);
        Tag* shown = tag(entry.text, options, tags);
        shown->setObjectName(QStringLiteral("pending-sync-receipt-tag"));
        tagRow->addWidget(shown);
    }
    col->addWidget(tags);
    for (const QString& warning : receiptWarnings(run)) {
        auto* label = syncText(warning, tone(Palette::warning), nabruFont(TextSize::small), panel);
        label->setObjectName(QStringLiteral("pending-sync-receipt-warning"));
        col->addWidget(label);
    }
    body->addWidget(panel);
}

// Carries out one request at a time for all actions. The request is taken by value on purpose: the
// copy lives in this coroutine's frame until the await is over, and a lambda that is itself a
// coroutine, as in setSyncParties, reads its captures from that object after it resumes. A
// reference could be left dangling.
QCoro::Task<void> PendingSyncDialog::run(std::function<QCoro::Task<std::optional<Json>>()> request)
{
    if (m_busy) co_return;
    const QPointer<PendingSyncDialog> self(this);
    // Busy is set before the redraw so that the rebuilt controls come out disabled. Both happen
    // before the request starts, so a quick second click finds nothing to press.
    m_busy = true;
    redraw();
    std::optional<Json> summary;
    try {
        summary = co_await request();
    } catch (const std::exception&) {
        // The queue stays as it was shown; the controls come back for another try.
    }
    // The dialog may have been closed or deleted while the request ran. self is tested first,
    // because isVisible() on a deleted dialog would be invalid.
    if (!self || !isVisible()) co_return;
    // After a failure, or an answer without a summary, the previous data is drawn again with the
    // controls enabled.
    if (summary && summary->is_object()) m_data = *summary;
    m_busy = false;
    redraw();
}

QCoro::Task<void> PendingSyncDialog::discard(QString kind, std::optional<QString> productId,
                                             std::optional<QString> recordId)
{
    if (!m_input.onDiscard) co_return;
    // The lambda passes the callback's task straight on, so an exception from the request surfaces
    // at the await in run and is caught there.
    auto request = [this, kind, productId, recordId]() { return m_input.onDiscard(kind, productId, recordId); };
    co_await run(request);
}

QCoro::Task<void> PendingSyncDialog::retry(std::optional<QString> productId, std::optional<QString> recordId)
{
    if (!m_input.onRetry) co_return;
    auto request = [this, productId, recordId]() { return m_input.onRetry(productId, recordId); };
    co_await run(request);
}

QCoro::Task<void> PendingSyncDialog::setSyncParties(bool syncParties)
{
    if (!m_input.onSyncParties) co_return;
    const QPointer<PendingSyncDialog> self(this);
    auto request = [this, self, syncParties]() -> QCoro::Task<std::optional<Json>> {
        co_await m_input.onSyncParties(syncParties);
        // The callback's result is awaited without a value, and the dialog may be gone afterwards,
        // so self is tested before m_data is read.
        if (!self) co_return std::nullopt;
        // No new summary comes back here, so one is made from a copy of the shown data with just
        // syncParties changed; other autoSync settings are kept. If the callback throws, this is
        // not reached and the box is redrawn as it was stored.
        Json data = m_data;
        Json autoSync = mapAt(data, "autoSync");
        autoSync["syncParties"] = syncParties;
        data["autoSync"] = autoSync;
        co_return data;
    };
    co_await run(request);
}

// Asks before dropping the whole queue. m_busy is not set while the question is open; the check in
// run applies once more when the answer is yes.
QCoro::Task<void> PendingSyncDialog::discardAll()
{
    if (m_busy) co_return;
    const QPointer<PendingSyncDialog> self(this);
    const qsizetype staged = listAt(m_data, "stagedItems").size();
    const qsizetype attention = listAt(m_data, "attentionItems").size();
    QStringList parts;
    // A count of zero adds no part, so the sentence names one kind or joins both with "and".
    if (staged) parts << counted(staged, QStringLiteral("staged change"));
    // The plural is given in full because it falls on "items" in the middle of the phrase and not
    // on its last word.
    if (attention) parts << counted(attention, QStringLiteral("item needing attention"), QStringLiteral("items needing attention"));
    auto* question = new DialogFrame(QStringLiteral("Discard all queued changes?"),
                                     parts.join(QStringLiteral(" and ")) +
                                         QStringLiteral(" will not be pushed to Tally. This cannot be undone."),
                                     new QWidget, nullptr, this);
    question->setObjectName(QStringLiteral("pending-sync-discard-question"));
    question->setPreferredWidth(Size::questionWidth);
    question->setAttribute(Qt::WA_DeleteOnClose);
    auto* actions = new DialogActions;
    auto* keep = actions->add(textButton(QStringLiteral("Cancel")));
    keep->setObjectName(QStringLiteral("pending-sync-keep"));
    auto* yes = actions->add(filledButton(QStringLiteral("Discard all")));
    yes->setObjectName(QStringLiteral("pending-sync-discard-yes"));
    connect(keep, &QPushButton::clicked, question, &QDialog::reject);
    connect(yes, &QPushButton::clicked, question, &QDialog::accept);
    question->setActions(actions);
    // open() returns at once and leaves the event loop running; the coroutine waits at the next
    // line for the answer.
    question->open();
    const int answer = co_await dialogFinished(question);
    // The dialog owns the question, so it may itself be gone by now and has to be tested before
    // discard uses it. Cancel and Escape both give a result other than Accepted and leave the
    // queue alone.
    if (!self || answer != QDialog::Accepted) co_return;
    // The kind "all" without ids stands for the whole queue, staged changes and attention items
    // alike.
    co_await discard(QStringLiteral("all"), std::nullopt, std::nullopt);
}

// The returned task completes when the dialog is closed, so a caller can await the whole visit.
// The dialog deletes itself on closing, which is why the pointer is not used after the await.
QCoro::Task<void> openPendingSyncDialog(QWidget* parent, PendingSyncInput input)
{
    auto* dialog = new PendingSyncDialog(std::move(input), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogFinished(dialog);
}
