/*
 * Shows WhatsApp sending for the workspace: the active sender, the owner's buttons, recent
 * deliveries and customer replies. WhatsAppSectionState makes the requests and emits changed()
 * when an operation starts and ends; WhatsAppSection::follow() then redraws from that state. Each
 * DeliveryTile works apart from this, fetching its own detail and sending its own stop. The first
 * load starts when the section is first shown. Any of these objects can be deleted while a request
 * is out, so the coroutines check a QPointer after waiting, before they touch a member.
 */
#include "sharing/whatsapp_section.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_icons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kProgressHeight = 28;
constexpr int kButtonsAcross = Space::m;
constexpr int kButtonsDown = Space::s;
constexpr qreal kQuoteLine = 1.45;

const QString kNoSender = QStringLiteral("Direct sending is not active");
const QString kHowToSend = QStringLiteral("Select articles in Catalogue → Share selected → WhatsApp messages. Review the "
                                          "exact photos, details and customer before sending.");
const QString kNumberChanges = QStringLiteral(
    "Number changes keep this workspace’s customers and message history. Old queued messages never move to a new "
    "sender. Server setup and Meta verification are required for each replacement number.");
const QString kNoQuote = QStringLiteral("No matching quoted article. Ask which article the customer means.");
const QString kStopNote = QStringLiteral("An in-flight message may still arrive. Sent messages cannot be recalled here.");

// The status's active sender, when it names one.
const Json* connectionOf(const Json& status)
{
    if (!status.is_object()) return nullptr;
    const auto it = status.find("connection");
    // The pointer reaches into status, so it is good only while that Json is neither changed nor
    // destroyed.
    return it != status.end() && it->is_object() ? &*it : nullptr;
}

// Only a JSON boolean counts: a missing key, the text "true" and the number 1 all give false.
bool isTrue(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

QLabel* dangerLine(const QString& text, QWidget* parent)
{
    auto* line = plainText(bodyText(text, parent));
    setTextColor(line, tone(Palette::danger));
    return line;
}

// Installs a layout without margins or spacing, so that distances come from gap() widgets and from
// margins set on the widgets themselves.
QVBoxLayout* bareColumn(QWidget* widget)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// Emptied from inside a click of one of its buttons: widgets go later, unnamed and hidden meanwhile.
void empty(QLayout* column)
{
    // takeAt() hands the item over, so it has to be deleted here; the widget in it is not deleted
    // along with it.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // DeliveryTile::stopButton() searches by name and could otherwise find the outgoing
            // button instead of its replacement.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        // A nested row is itself the item. Its widgets belong to the parent widget and would stay
        // on screen if only the row were deleted.
        if (QLayout* inner = item->layout()) empty(inner);
        delete item;
    }
}

}  // namespace

WhatsAppSectionState::WhatsAppSectionState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

// Paired with end(). A path that calls begin() and leaves without end() while the object lives
// would keep m_busy set, and each later operation would return at once.
void WhatsAppSectionState::begin()
{
    m_busy = true;
    m_error.reset();
    emit changed();
}

void WhatsAppSectionState::end()
{
    m_busy = false;
    emit changed();
}

// Makes the three requests one after the other and keeps all three answers or none. Failures go to
// m_error rather than to the caller. It leaves m_busy alone, so callers wrap it in begin() and
// end().
QCoro::Task<void> WhatsAppSectionState::fetch()
{
    const QPointer<WhatsAppSectionState> self(this);
    // A local copy, since m_api itself cannot be read after a wait if this object has gone.
    const QPointer<SalesApi> api = m_api;
    if (!api) co_return;
    try {
        const QString statusPath = QStringLiteral("/whatsapp/status");
        Json status = co_await api->call(statusPath);
        if (!self || !api) co_return;
        const QString repliesPath = QStringLiteral("/whatsapp/replies");
        const Json replies = co_await api->call(repliesPath);
        if (!self || !api) co_return;
        const QString deliveriesPath = QStringLiteral("/whatsapp/deliveries");
        const Json deliveries = co_await api->call(deliveriesPath);
        if (!self) co_return;
        // Read both lists before keeping anything: a malformed answer keeps what was shown.
        std::vector<Json> replyList = records(replies, "replies");
        std::vector<Json> deliveryList = records(deliveries, "deliveries");
        m_status = std::move(status);
        m_replies = std::move(replyList);
        m_deliveries = std::move(deliveryList);
        // Tells drawLists() that there is something new to draw. A failed fetch does not get here,
        // so the tiles on screen stay as they are, open ones included.
        ++m_listsRevision;
    } catch (const std::exception& error) {
        if (self) m_error = failureText(error);
    }
}

// A call made while another operation runs is dropped, not queued.
QCoro::Task<void> WhatsAppSectionState::load()
{
    if (m_busy) co_return;
    const QPointer<WhatsAppSectionState> self(this);
    begin();
    co_await fetch();
    // fetch() also returns when this object was deleted during a request, and end() would then
    // write to freed memory.
    if (!self) co_return;
    end();
}

QCoro::Task<void> WhatsAppSectionState::checkSender()
{
    if (m_busy) co_return;
    const QPointer<WhatsAppSectionState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!api) co_return;
    // Dropped before begin() announces the change, so the Activate button disappears during the
    // check and stays away if the check fails.
    m_senderPreview.reset();
    begin();
    try {
        const QString path = QStringLiteral("/whatsapp/sender-preview");
        Json preview = co_await api->call(path);
        if (!self) co_return;
        m_senderPreview = std::move(preview);
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    end();
}

// Activates the previewed sender or pauses sending. Activation needs a preview from checkSender();
// pausing does not.
QCoro::Task<void> WhatsAppSectionState::change(bool activate)
{
    if (m_busy || (activate && !m_senderPreview)) co_return;
    const QPointer<WhatsAppSectionState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    if (activate) {
        body["confirmed"] = true;
        const auto binding = m_senderPreview->find("bindingId");
        // Sends back the id that came with the preview, so the request names the sender that was
        // shown. A preview without one sends null.
        body["bindingId"] = binding == m_senderPreview->end() ? Json() : *binding;
    }
    begin();
    bool sent = false;
    try {
        const QString path = activate ? QStringLiteral("/whatsapp/activate") : QStringLiteral("/whatsapp/pause");
        const QString method = QStringLiteral("POST");
        co_await api->call(path, method, std::move(body));
        sent = true;
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    if (!self) co_return;
    // Reads the new state back after a successful change. It has to be fetch(): m_busy is still
    // set, so load() would return without doing anything.
    if (sent) co_await fetch();
    if (!self) co_return;
    end();
}

// Builds the header and an empty, hidden body. The detail is requested at the first expansion, so
// a list of tiles costs no requests until one is opened.
DeliveryTile::DeliveryTile(SalesApi& api, Json delivery, bool owner, QWidget* parent)
    : QWidget(parent), m_api(&api), m_delivery(std::move(delivery)), m_owner(owner)
{
    setObjectName(QStringLiteral("whatsapp-delivery"));
    QVBoxLayout* column = bareColumn(this);
    column->addWidget(divider(this));

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("whatsapp-delivery-header"));
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, Space::sm, 0, Space::sm);
    headerRow->setSpacing(Space::s);
    m_title = plainText(bodyText(title(), m_header));
    // Clicks on the title and the chevron pass through to the header, where the tap is handled.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_title, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_chevron, 0, Qt::AlignTop);
    onTap(m_header, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_bodyColumn = bareColumn(m_body);
    m_body->setContentsMargins(Space::l, 0, 0, Space::m);
    m_body->hide();
    column->addWidget(m_body);
    redraw();
}

// Company and states in one line, such as "Company · sent, failed". A missing customer or list of
// states leaves its side of the dot empty.
QString DeliveryTile::title() const
{
    const auto customer = m_delivery.find("customer");
    const QString company = customer == m_delivery.end() ? QString() : textAt(*customer, "company");
    QStringList states;
    if (const auto list = m_delivery.find("states"); list != m_delivery.end() && list->is_array())
        for (const Json& state : *list) states << qs(jsonText(state));
    return company + QStringLiteral(" · ") + states.join(QStringLiteral(", "));
}

void DeliveryTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // The detail is asked for once; later expansions show what that request brought.
    if (expanded && !m_asked) {
        m_asked = true;
        const QString id = pathSegment(textAt(m_delivery, "id"));
        // Not awaited: the coroutine runs up to its first wait within this call, which already
        // draws the progress bar, and it reports failure through m_failure. Hence no redraw() on
        // this path.
        run(QStringLiteral("/whatsapp/deliveries/") + id, QStringLiteral("GET"));
        return;
    }
    redraw();
}

// Looked up by name because redraw() makes a new button each time. Null while the tile is
// collapsed, has a request running or has no answer, and also when the delivery is stopped or the
// user is not the owner.
QPushButton* DeliveryTile::stopButton() const
{
    return m_body->findChild<QPushButton*>(QStringLiteral("whatsapp-stop-delivery"));
}

QCoro::Task<void> DeliveryTile::stop()
{
    // run() sets m_running before its first wait, so a second click on the button sends no second
    // request.
    if (m_running || !m_answer) co_return;
    const QString id = pathSegment(textAt(m_delivery, "id"));
    co_await run(QStringLiteral("/whatsapp/deliveries/") + id + QStringLiteral("/stop"), QStringLiteral("POST"));
}

// Path and method are taken by value: setExpanded() does not wait for the coroutine, so references
// to its temporaries would dangle.
QCoro::Task<void> DeliveryTile::run(QString path, QString method)
{
    const QPointer<DeliveryTile> self(this);
    const QPointer<SalesApi> api = m_api;
    // Numbers the requests so that only the latest may change the tile. If request 2 starts while
    // 1 is out, the answer to 1 finds m_generation at 2 and is dropped, leaving m_running to
    // request 2.
    const int generation = ++m_generation;
    m_running = true;
    m_failure.reset();
    redraw();
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        // Thrown inside the try so that a missing service is shown in the tile like any other
        // failure.
        if (!api) throw ApiException(QStringLiteral("The sales service is no longer connected."));
        std::optional<Json> body;
        // A POST carries an empty JSON object, a GET no body at all.
        if (method == QLatin1String("POST")) body = Json::object();
        answer = co_await api->call(path, method, std::move(body));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self || generation != m_generation) co_return;
    m_running = false;
    // A failed stop keeps the items it was asked from, so the stop can be tried again.
    if (answer) m_answer = std::move(answer);
    m_failure = failure;
    redraw();
}

// Rebuilds the body from m_expanded, m_running, m_failure and m_answer. A running request shows
// progress alone; otherwise a failure comes first, followed by the items of the last answer if
// there is one.
void DeliveryTile::redraw()
{
    const QColor mark = tone(Palette::primary);
    m_chevron->setPixmap(markIcon(m_expanded ? Mark::ChevronDown : Mark::ChevronRight, mark).pixmap(Size::mark, Size::mark));
    m_body->setVisible(m_expanded);
    empty(m_bodyColumn);
    if (!m_expanded) return;
    if (m_running) {
        auto* progress = new NabruProgress({.height = kProgressHeight}, m_body);
        progress->setObjectName(QStringLiteral("whatsapp-delivery-progress"));
        m_bodyColumn->addWidget(progress);
        return;
    }
    if (m_failure) {
        auto* failure = dangerLine(*m_failure, m_body);
        failure->setObjectName(QStringLiteral("whatsapp-delivery-error"));
        m_bodyColumn->addWidget(failure);
    }
    if (!m_answer) return;
    std::vector<Json> items;
    // A malformed list leaves items empty and shows its error in their place. The rest of the
    // body, including the stop button, is still drawn.
    try {
        items = records(*m_answer, "items");
    } catch (const std::exception& error) {
        m_bodyColumn->addWidget(dangerLine(failureText(error), m_body));
    }
    for (const Json& item : items) {
        auto* row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("whatsapp-delivery-item"));
        QVBoxLayout* lines = bareColumn(row);
        row->setContentsMargins(0, Space::xs, 0, Space::xs);
        auto* heading = plainText(bodyText(QStringLiteral("Item ") + textAt(item, "number") + QStringLiteral(" · ") +
                                           textAt(item, "status"),
                                       row));
        heading->setObjectName(QStringLiteral("whatsapp-item-title"));
        lines->addWidget(heading);
        // An item's error takes the place of its caption.
        const QString error = textAt(item, "error");
        QLabel* under = error.isEmpty() ? plainText(caption(textAt(item, "caption"), row)) : plainText(caption(error, row));
        if (!error.isEmpty()) setTextColor(under, tone(Palette::danger));
        under->setObjectName(QStringLiteral("whatsapp-item-detail"));
        lines->addWidget(under);
        m_bodyColumn->addWidget(row);
    }
    // An answer without a "stopped" flag counts as still running, so the owner is offered the
    // button.
    if (m_owner && !isTrue(*m_answer, "stopped")) {
        m_bodyColumn->addWidget(gap(Space::s, m_body));
        auto* stopButton = outlinedButton(QStringLiteral("Stop remaining messages"), m_body);
        stopButton->setObjectName(QStringLiteral("whatsapp-stop-delivery"));
        connect(stopButton, &QPushButton::clicked, this, [this] { stop(); });
        auto* row = new QHBoxLayout;
        row->addWidget(stopButton);
        row->addStretch(1);
        m_bodyColumn->addLayout(row);
        m_bodyColumn->addWidget(gap(Space::xs, m_body));
        m_bodyColumn->addWidget(caption(kStopNote, m_body));
    }
}

// Builds every block once. Later changes only fill, show or hide them, except for the tiles and
// replies, which are made anew. The state object is a child of this widget and is deleted with it.
WhatsAppSection::WhatsAppSection(SalesApi& api, bool owner, QWidget* parent)
    : QWidget(parent), m_api(api), m_owner(owner), m_state(new WhatsAppSectionState(api, this))
{
    setObjectName(QStringLiteral("whatsapp-section"));
    auto* outer = bareColumn(this);
    auto* body = new QWidget(this);
    QVBoxLayout* column = bareColumn(body);
    outer->addWidget(new Panel(body, {}, this));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(Space::m);
    titleRow->addWidget(titleText(QStringLiteral("WhatsApp"), {TextSize::dialogTitle}, body), 1);
    m_refresh = iconButton(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)),
                           QStringLiteral("Refresh WhatsApp status"), body);
    m_refresh->setObjectName(QStringLiteral("whatsapp-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state->load(); });
    titleRow->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    m_progress = new NabruProgress({.height = kProgressHeight}, body);
    m_progress->setObjectName(QStringLiteral("whatsapp-progress"));
    column->addWidget(m_progress);
    m_error = dangerLine(QString(), body);
    m_error->setObjectName(QStringLiteral("whatsapp-error"));
    column->addWidget(m_error);

    m_statusBlock = new QWidget(body);
    QVBoxLayout* status = bareColumn(m_statusBlock);
    status->addWidget(gap(Space::xs, m_statusBlock));
    m_sender = plainText(bodyText(QString(), m_statusBlock));
    m_sender->setObjectName(QStringLiteral("whatsapp-sender"));
    m_sender->setFont(nabruFont(kBodySize, Weight::semibold));
    status->addWidget(m_sender);
    // Kept as a member so that drawStatus() can hide it together with an empty note.
    m_noteGap = gap(Space::s, m_statusBlock);
    status->addWidget(m_noteGap);
    m_note = plainText(caption(QString(), m_statusBlock));
    m_note->setObjectName(QStringLiteral("whatsapp-note"));
    status->addWidget(m_note);
    status->addWidget(gap(Space::s, m_statusBlock));
    status->addWidget(bodyText(kHowToSend, m_statusBlock));
    status->addWidget(gap(Space::s, m_statusBlock));
    status->addWidget(caption(kNumberChanges, m_statusBlock));
    column->addWidget(m_statusBlock);

    m_buttonsBlock = new QWidget(body);
    QVBoxLayout* buttons = bareColumn(m_buttonsBlock);
    buttons->addWidget(gap(Space::m, m_buttonsBlock));
    auto* buttonRow = new QWidget(m_buttonsBlock);
    m_buttons = new WrapRow(kButtonsAcross, kButtonsDown, buttonRow);
    m_check = outlinedButton(QStringLiteral("Check configured sender"), buttonRow);
    m_check->setObjectName(QStringLiteral("whatsapp-check-sender"));
    connect(m_check, &QPushButton::clicked, this, [this] { m_state->checkSender(); });
    // Has no text yet: drawButtons() adds the phone number once a sender has been previewed.
    m_activate = filledButton(QString(), buttonRow);
    m_activate->setObjectName(QStringLiteral("whatsapp-activate"));
    connect(m_activate, &QPushButton::clicked, this, [this] { m_state->change(true); });
    m_pause = outlinedButton(QStringLiteral("Pause WhatsApp sending"), buttonRow);
    m_pause->setObjectName(QStringLiteral("whatsapp-pause"));
    connect(m_pause, &QPushButton::clicked, this, [this] { m_state->change(false); });
    for (QPushButton* button : {m_check, m_activate, m_pause}) m_buttons->addWidget(button);
    buttons->addWidget(buttonRow);
    column->addWidget(m_buttonsBlock);

    m_deliveriesBlock = new QWidget(body);
    m_deliveriesBlock->setObjectName(QStringLiteral("whatsapp-deliveries"));
    QVBoxLayout* deliveries = bareColumn(m_deliveriesBlock);
    deliveries->addWidget(gap(Space::l, m_deliveriesBlock));
    deliveries->addWidget(titleText(QStringLiteral("Recent catalogue deliveries"), {TextSize::subheading}, m_deliveriesBlock));
    deliveries->addWidget(gap(Space::s, m_deliveriesBlock));
    // A layout of its own, so that empty() can clear the tiles without taking the heading.
    m_deliveryColumn = new QVBoxLayout;
    m_deliveryColumn->setSpacing(0);
    deliveries->addLayout(m_deliveryColumn);
    column->addWidget(m_deliveriesBlock);

    m_repliesBlock = new QWidget(body);
    m_repliesBlock->setObjectName(QStringLiteral("whatsapp-replies"));
    QVBoxLayout* replies = bareColumn(m_repliesBlock);
    replies->addWidget(gap(Space::l, m_repliesBlock));
    replies->addWidget(titleText(QStringLiteral("Recent customer replies"), {TextSize::subheading}, m_repliesBlock));
    m_replyColumn = new QVBoxLayout;
    m_replyColumn->setSpacing(0);
    replies->addLayout(m_replyColumn);
    column->addWidget(m_repliesBlock);

    connect(m_state, &WhatsAppSectionState::changed, this, &WhatsAppSection::follow);
    // Called once by hand so that blocks without data are hidden before the first load reports
    // anything.
    follow();
}

// Reads the layout rather than the child widgets: tiles replaced by a refresh remain children
// until they are deleted, but have already left the layout.
QList<DeliveryTile*> WhatsAppSection::tiles() const
{
    QList<DeliveryTile*> shown;
    for (int i = 0; i < m_deliveryColumn->count(); ++i)
        if (auto* tile = qobject_cast<DeliveryTile*>(m_deliveryColumn->itemAt(i)->widget())) shown << tile;
    return shown;
}

void WhatsAppSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the section again keeps what it has; after the first time, loading is up to the
    // refresh button.
    if (m_loadedOnShow) return;
    m_loadedOnShow = true;
    m_state->load();
}

// Runs at the start and at the end of each operation, so it has to cope with a busy state, an
// error and data from an earlier load all at once.
void WhatsAppSection::follow()
{
    const bool busy = m_state->busy();
    m_refresh->setEnabled(!busy);
    m_progress->setVisible(busy);
    const auto& error = m_state->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    drawStatus();
    drawButtons();
    drawLists();
}

void WhatsAppSection::drawStatus()
{
    // Empty until a first load succeeds. After a failed refresh the earlier status stays visible
    // below the error.
    const auto& status = m_state->status();
    m_statusBlock->setVisible(status.has_value());
    if (!status) return;
    const Json* connection = connectionOf(*status);
    m_sender->setText(connection ? QStringLiteral("Sender: ") + textAt(*connection, "displayPhone") : kNoSender);
    const QString note = textAt(*status, "note");
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_noteGap->setVisible(!note.isEmpty());
}

// Buttons are for the owner and need a loaded status. Check also needs a configured sender,
// Activate a preview and Pause an active connection. With a configured sender but no connection,
// only Check shows at first; a successful check adds Activate.
void WhatsAppSection::drawButtons()
{
    const auto& status = m_state->status();
    const auto& preview = m_state->senderPreview();
    const bool busy = m_state->busy();
    const bool shown = m_owner && status.has_value();
    const bool check = shown && isTrue(*status, "configured");
    const bool activate = shown && preview.has_value();
    // The status is dereferenced only when shown is true, which includes that it has a value.
    const bool pause = shown && connectionOf(*status);
    m_check->setVisible(check);
    m_activate->setVisible(activate);
    if (activate) m_activate->setText(QStringLiteral("Activate ") + textAt(*preview, "displayPhone"));
    m_pause->setVisible(pause);
    for (QPushButton* button : {m_check, m_activate, m_pause}) button->setEnabled(!busy);
    m_buttonsBlock->setVisible(check || activate || pause);
    // Visibility and the Activate text change the widths in the row, so the layout has to measure
    // again.
    m_buttons->invalidate();
}

void WhatsAppSection::drawLists()
{
    // changed() also fires when an operation merely starts or fails. Rebuilding then would
    // collapse the open tiles and lose their detail.
    if (m_drawnLists == m_state->listsRevision()) return;
    m_drawnLists = m_state->listsRevision();

    // Tiles are made afresh with each load: a tile whose detail failed asks again after a refresh.
    empty(m_deliveryColumn);
    for (const Json& delivery : m_state->deliveries())
        m_deliveryColumn->addWidget(new DeliveryTile(m_api, delivery, m_owner, m_deliveriesBlock));
    m_deliveriesBlock->setVisible(!m_state->deliveries().empty());

    empty(m_replyColumn);
    const auto& replies = m_state->replies();
    // Draws the first replies up to the limit, in the order they came. The cast gives std::min two
    // arguments of the same type.
    const size_t shown = std::min(replies.size(), size_t(WhatsAppSectionState::kRepliesShown));
    for (size_t i = 0; i < shown; ++i) {
        const Json& reply = replies[i];
        auto* entry = new QWidget(m_repliesBlock);
        entry->setObjectName(QStringLiteral("whatsapp-reply"));
        QVBoxLayout* lines = bareColumn(entry);
        lines->addWidget(gap(Space::m, entry));
        auto* said = plainText(bodyText(textAt(reply, "from") + QStringLiteral(": ") + textAt(reply, "text"), entry));
        said->setObjectName(QStringLiteral("whatsapp-reply-text"));
        lines->addWidget(said);
        const QString quoted = textAt(reply, "quotedCaption");
        QLabel* about = nullptr;
        // Without a quoted caption nothing ties the reply to an article, so the line tells the
        // user to ask.
        if (quoted.isEmpty()) {
            about = plainText(caption(kNoQuote, entry));
        } else {
            // Built from a bare label because it needs its own line spacing, set through
            // styleLabel().
            about = plainText(new QLabel(QStringLiteral("Reply to: ") + quoted, entry));
            about->setWordWrap(true);
            styleLabel(about, tone(Palette::muted), nabruFont(TextSize::small), kQuoteLine);
        }
        about->setObjectName(QStringLiteral("whatsapp-reply-quote"));
        lines->addWidget(about);
        m_replyColumn->addWidget(entry);
    }
    m_repliesBlock->setVisible(!replies.empty());
}
