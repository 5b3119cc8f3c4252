/*
 * Builds the call review page and the invitation dialog out of widgets and leaves the data and the
 * rules to a state object. The page gives that state a set of callbacks that open pages and
 * dialogs. Clicks and taps call the state's coroutines, and its two signals come back as a full
 * redraw or as an update of the paging buttons alone. The state has to exist before the buttons
 * are chosen, and the widgets before the signals are connected and the first load starts.
 */
#include "crm_tools/call_review/call_review_inbox.h"

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "crm_tools/call_review/call_draft_view.h"
#include "crm_tools/call_review/call_review_icons.h"
#include "crm_tools/call_review/call_review_inbox_state.h"
#include "crm_tools/call_review/call_review_text.h"
#include "crm_tools/call_review/call_upload.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using CallReview::message;

namespace {

constexpr int kColumnWidth = 860;
constexpr int kLoadingSize = 32;
constexpr int kTitleLines = 2;

// Draws one conversation and adds no tap handling; redraw() attaches that. An item whose state is
// "saved" gets the circle mark, and any other state, a failed one included, gets the speaker.
QWidget* itemCard(const Json& item, QWidget* parent)
{
    auto* card = new Panel(nullptr, {}, parent);
    card->setObjectName(QStringLiteral("call-review-card"));
    auto* holder = new QWidget(card);
    auto* row = line(holder, Space::m);
    auto* mark = new QLabel(holder);
    const CallMark kind = CallReviewInboxState::itemSaved(item) ? CallMark::savedCircle : CallMark::speaker;
    mark->setPixmap(callIcon(kind, tone(Palette::primary)).pixmap(Size::mark + Space::s, Size::mark + Space::s));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* words = new QWidget(holder);
    // The leading :: is needed: the new variable hides the function of the same name inside its
    // own initializer.
    auto* column = ::column(words, Space::hair);
    auto* title = new ClampedText(kTitleLines, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), words);
    title->setObjectName(QStringLiteral("call-review-card-title"));
    title->setText(CallReviewInboxState::itemTitle(item));
    column->addWidget(title);
    auto* subtitle = plainText(caption(CallReviewInboxState::itemSubtitle(item), words));
    subtitle->setObjectName(QStringLiteral("call-review-card-subtitle"));
    column->addWidget(subtitle);
    row->addWidget(words, 1);
    auto* chevron = new QLabel(holder);
    chevron->setPixmap(markIcon(Mark::ChevronRight, tone(Palette::muted)).pixmap(Size::mark, Size::mark));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    card->content()->addWidget(holder);
    return card;
}

}  // namespace

// Shows the links as given, so the caller checks them first, as createLink() does with link(). The
// handlers keep their own copies of the strings. The task completes when the dialog finishes,
// whichever way that happens.
QCoro::Task<void> openCallInvitation(QWidget* from, QString hostUrl, QString guestUrl)
{
    // The page's callback passes a guarded pointer that may have become null by now; then no
    // dialog appears and the task ends at once.
    if (!from) co_return;
    auto* actions = new DialogActions;
    auto* copy = actions->add(textButton(QStringLiteral("Copy customer link"), actions));
    copy->setObjectName(QStringLiteral("call-invitation-copy"));
    auto* open = actions->add(filledButton(QStringLiteral("Open host call"), actions));
    open->setObjectName(QStringLiteral("call-invitation-open"));
    auto* body = wrapped(bodyText(QStringLiteral("Copy the customer link and share it privately. Open the host call here when "
                                                 "you’re ready. The invitation expires in 30 minutes.")));
    auto* dialog = new DialogFrame(QStringLiteral("Your call invitation"), QString(), body, actions, from);
    dialog->setObjectName(QStringLiteral("call-invitation"));
    dialog->setPreferredWidth(Size::questionWidth);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->closeButton()->hide();
    // Copying leaves the dialog open, so the host call can still be opened afterwards.
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, guestUrl] {
        if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(guestUrl);
        message(dialog, QStringLiteral("Customer link copied."));
    });
    // The host link carries the call's secret: it goes to the desktop's URL handler, never onto a
    // command line where other programs could read it.
    QObject::connect(open, &QPushButton::clicked, dialog, [dialog, hostUrl] {
        // The dialog is accepted only after openLink() returned. An ApiException skips accept(),
        // so both links stay at hand for another try.
        try {
            openLink(QUrl(hostUrl, QUrl::StrictMode));
            dialog->accept();
        } catch (const ApiException&) {
            message(dialog, QStringLiteral("The browser could not open the call."));
        }
    });
    dialog->open();
    co_await dialogFinished(dialog);
}

// Hands the state its callbacks, builds the widgets from top to bottom, then connects the signals
// and starts loading.
CallReviewInbox::CallReviewInbox(SalesApi& api, QWidget* from) : FullPage(QStringLiteral("Call Review"), from)
{
    setObjectName(QStringLiteral("call-review-inbox"));
    // The callbacks may run after a wait, when the page or the API object is already gone. These
    // pointers turn null then, which a plain pointer or reference would not.
    const QPointer<CallReviewInbox> self(this);
    const QPointer<SalesApi> client(&api);
    CallReviewInboxDialogs dialogs;
    // A coroutine lambda reads its captures from the function object, which belongs to the state,
    // and not from its own frame. So self and client are used only before the co_await, here and
    // in the two callbacks below.
    dialogs.openDraft = [self, client](Json review) -> QCoro::Task<void> {
        if (!self || !client) co_return;
        auto* page = new CallDraftView(*client, std::move(review), self);
        // open() returns at once, so the page must delete itself on closing; the co_await below
        // only waits for its end.
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->open();
        co_await dialogFinished(page);
    };
    dialogs.upload = [self, client]() -> QCoro::Task<void> {
        if (!self || !client) co_return;
        auto* dialog = new CallUpload(*client, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        co_await dialogFinished(dialog);
    };
    dialogs.invitation = [self](QString host, QString guest) -> QCoro::Task<void> {
        co_await openCallInvitation(self, std::move(host), std::move(guest));
    };
    dialogs.message = [self](const QString& words) {
        if (self) message(self, words);
    };
    // True only while this page is the active modal widget. With another modal window above it the
    // answer is false, and the timer's ticks pass without a load.
    dialogs.topmost = [self] { return self && QApplication::activeModalWidget() == self.data(); };
    // Made before the buttons, because mayCreateLink() and mayUpload() decide below which of them
    // exist. As a child of the page it is deleted with it.
    m_state = new CallReviewInboxState(api, std::move(dialogs), this);

    auto* refresh = iconButton(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)), QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("call-review-refresh"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. During a running load the click does nothing, since load() returns early.
    connect(refresh, &QToolButton::clicked, this, [this] { m_state->load(); });
    addAction(refresh);

    auto* scroll = new ClearScrollArea;
    scroll->setObjectName(QStringLiteral("call-review-scroll"));
    auto* outer = new QWidget;
    auto* centre = line(outer);
    auto* content = new QWidget(outer);
    // In a wider window the column stops at this width and the rest of the row stays empty.
    content->setMaximumWidth(kColumnWidth);
    centre->addWidget(content, 1);
    auto* column = ::column(content, Space::l);
    column->setContentsMargins(Space::xxl, Space::xl, Space::xxl, Space::x5l);
    column->addWidget(wrapped(bodyText(
        QStringLiteral("Review the conversation, update your pipeline, and prepare what the customer asked for."), content)));

    auto* actionArea = new QWidget(content);
    auto* actions = new WrapRow(Space::s, Space::s, actionArea);
    // The rights are asked once, while the page is built. A button that is not allowed is never
    // created and its field stays null, so later code must test m_link and m_upload before use.
    if (m_state->mayCreateLink()) {
        m_link = filledButton(QStringLiteral("Create call link"), actionArea);
        m_link->setObjectName(QStringLiteral("call-review-link"));
        m_link->setIcon(callIcon(CallMark::telephone, tone(Palette::onDark)));
        connect(m_link, &QPushButton::clicked, this, [this] { m_state->createLink(); });
        actions->addWidget(m_link);
    }
    if (m_state->mayUpload()) {
        m_upload = outlinedButton(QStringLiteral("Upload recording"), actionArea);
        m_upload->setObjectName(QStringLiteral("call-review-upload"));
        m_upload->setIcon(callIcon(CallMark::upload, tone(Palette::primary)));
        connect(m_upload, &QPushButton::clicked, this, [this] { m_state->upload(); });
        actions->addWidget(m_upload);
    }
    // With neither button the whole area is hidden.
    actionArea->setVisible(m_link || m_upload);
    column->addWidget(actionArea);

    m_loading = new NabruLoading({.size = kLoadingSize}, content);
    m_loading->setObjectName(QStringLiteral("call-review-loading"));
    column->addWidget(m_loading, 0, Qt::AlignLeft);
    m_error = plainText(wrapped(bodyText(QString(), content)));
    m_error->setObjectName(QStringLiteral("call-review-error"));
    setTextColor(m_error, tone(Palette::danger));
    column->addWidget(m_error);
    m_notice = wrapped(caption(QString(), content));
    m_notice->setObjectName(QStringLiteral("call-review-notice"));
    column->addWidget(m_notice);
    // The cards have a holder and a layout of their own, so redraw() can clear them without
    // touching the rows around them.
    auto* cards = new QWidget(content);
    m_cards = ::column(cards, Space::s);
    column->addWidget(cards);

    m_paging = new QWidget(content);
    m_paging->setObjectName(QStringLiteral("call-review-paging"));
    auto* pagingRow = line(m_paging, Space::s);
    m_previous = textButton(QStringLiteral("Previous"), m_paging);
    m_previous->setObjectName(QStringLiteral("call-review-previous"));
    m_next = textButton(QStringLiteral("Next"), m_paging);
    m_next->setObjectName(QStringLiteral("call-review-next"));
    connect(m_previous, &QPushButton::clicked, this, [this] { m_state->previous(); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_state->next(); });
    pagingRow->addWidget(m_previous);
    pagingRow->addStretch(1);
    pagingRow->addWidget(m_next);
    column->addWidget(m_paging);
    column->addStretch(1);
    scroll->setWidget(outer);
    setBody(scroll);

    // Order matters from here on. redraw() first shows the waiting state. start() comes last
    // because load() runs up to its first wait inside that call and emits busyChanged, which
    // already reaches the paging buttons.
    connect(m_state, &CallReviewInboxState::changed, this, &CallReviewInbox::redraw);
    connect(m_state, &CallReviewInboxState::busyChanged, this, &CallReviewInbox::syncBusy);
    redraw();
    m_state->start();
}

// Lists the cards in the order of the items. The pointers hold only until the next redraw(), which
// clears the layout and builds new cards.
QList<QWidget*> CallReviewInbox::cards() const
{
    QList<QWidget*> list;
    for (int index = 0; index < m_cards->count(); ++index)
        if (QWidget* card = m_cards->itemAt(index)->widget()) list << card;
    return list;
}

// Runs on each changed signal, so also after each successful periodic load, and takes everything
// it shows from the state.
void CallReviewInbox::redraw()
{
    const CallReviewInboxState& state = *m_state;
    for (QPushButton* button : {m_link, m_upload})
        if (button) button->setEnabled(state.actionsEnabled());
    m_loading->setVisible(state.firstLoadPending());
    // A failed load leaves the items as they were, so the error can stand above the last list that
    // was read.
    m_error->setText(state.error().value_or(QString()));
    m_error->setVisible(state.error().has_value());
    m_notice->setText(state.notice());
    m_notice->setVisible(!state.notice().isEmpty());
    clearLayout(m_cards);
    QWidget* holder = m_cards->parentWidget();
    for (const Json& item : state.items()) {
        QWidget* card = itemCard(item, holder);
        // The item is captured by value: the next load replaces the state's list, and a reference
        // into it would dangle before the tap.
        onTap(card, [this, item] { m_state->detail(item); });
        m_cards->addWidget(card);
    }
    m_paging->setVisible(state.pagingShown());
    syncBusy();
}

// Kept apart from redraw() because a load changes the busy flag twice, and rebuilding all cards
// for that would be wasted work. Example: on page 1 "Previous" goes off when a load starts and
// comes back when it ends.
void CallReviewInbox::syncBusy()
{
    m_previous->setEnabled(m_state->previousEnabled());
    m_next->setEnabled(m_state->nextEnabled());
}

// Does nothing without a parent widget or with a closed API. Otherwise the page deletes itself on
// closing, and the task completes then.
QCoro::Task<void> openCallReview(QWidget* from, SalesApi& api)
{
    if (!from || api.closed()) co_return;
    auto* page = new CallReviewInbox(api, from);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->open();
    co_await dialogFinished(page);
}
