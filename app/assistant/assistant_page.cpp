/*
 * Builds the chat page and redraws it from a state object that owns the conversation, the draft
 * question and the attached photos. Typing, buttons and the Enter key call into that state; it
 * answers through signals, and its changed signal runs one refresh that rebuilds the entries only
 * when their revision has moved. The widgets are built before the first state, because setting up
 * a state clears the field and draws into the page. When the snapshot carries another workspace
 * id, a new state replaces the old one. Callbacks inside drawn entries hold the state they were
 * drawn from, so after a replacement they cannot act on the new one.
 */
#include "assistant/assistant_page.h"

#include "api/rights.h"
#include "api/sales_api.h"
#include "api/snapshot_reader.h"
#include "assistant/assistant_page_state.h"
#include "assistant/assistant_photos.h"
#include "assistant/assistant_records.h"
#include "assistant/model_status/managed_ai_status.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBubbleWidest = 640;
constexpr int kContentWidest = 980;
constexpr int kMostFieldLines = 4;
constexpr int kScrollMs = 250;
constexpr qreal kHeadingSize = 29;
constexpr int kSparkleSize = 28;
constexpr qreal kAnswerLineHeight = 1.7;
constexpr QMargins kPageMargin(Space::xxl, Space::xl, Space::xxl, Space::xl);

// The last curve ends at (7, 4), where the path began, so the outline closes without a closing
// call.
void phoneMark(QPainter& p)
{
    QPainterPath handset;
    handset.moveTo(7, 4);
    handset.lineTo(10, 4.5);
    handset.lineTo(11, 8.5);
    handset.lineTo(9, 10);
    handset.quadTo(10.5, 13.5, 14, 15);
    handset.lineTo(15.5, 13);
    handset.lineTo(19.5, 14);
    handset.lineTo(20, 17);
    handset.quadTo(19.5, 20, 16.5, 20);
    handset.quadTo(5, 19, 4, 7.5);
    handset.quadTo(4, 4.5, 7, 4);
    p.drawPath(handset);
}

// A framed picture: the hills run from (4, 18) over a peak at (10.5, 12.5) to (20, 18), inside the
// frame that spans 3.5 to 20.5 across and 5 to 19 down.
QIcon attachIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& p) {
            p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
            p.drawEllipse(QPointF(9, 10), 1.6, 1.6);
            QPolygonF hills;
            hills << QPointF(4, 18) << QPointF(10.5, 12.5) << QPointF(20, 18);
            p.drawPolyline(hills);
        },
        color);
}

// Gives an empty string when the entry is no object, or the key is absent or null, so the drawing
// code can ask for optional fields without checks of its own.
QString text(const Json& entry, const char* key)
{
    if (!entry.is_object()) return {};
    const auto found = entry.find(key);
    return found == entry.end() || found->is_null() ? QString() : qs(jsonText(*found));
}

// Anything but an array under the key counts as no images, and the question bubble then leaves out
// its photo row.
std::vector<Json> imagesOf(const Json& entry)
{
    std::vector<Json> images;
    if (!entry.is_object()) return images;
    const auto found = entry.find("images");
    if (found != entry.end() && found->is_array())
        for (const Json& image : *found) images.push_back(image);
    return images;
}

QString workspaceIdOf(const SectionContext& context)
{
    return text(context.user(), "workspace_id");
}

// The row under an answer may be drawn again while its ask runs: the ask holds its values itself.
QCoro::Task<void> askThrough(QPointer<AssistantPageState> state, QString question, std::optional<QString> selection,
                             std::optional<QString> retryId)
{
    // The pointer is null once the state has been deleted, as happens after a change of workspace;
    // the task then ends without asking anything.
    if (state) co_await state->ask(std::move(question), std::move(selection), std::move(retryId));
}

// The question bubble's green ground.
class Bubble : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::primary), Radius::panel); }
};

}  // namespace

// The workspace id is read from m_context, since the argument has been moved from by then. This
// relies on m_context being declared before m_workspaceId in the class.
AssistantPage::AssistantPage(SectionContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_workspaceId(workspaceIdOf(m_context))
{
    setObjectName(QStringLiteral("assistant-page"));
    auto* outer = column(this);

    m_scroll = new ClearScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("assistant-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field, not the list, takes the keyboard when the page opens.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    auto* centred = line(holder);
    auto* content = new QWidget;
    // In a wider window the layout centres the capped content: a width of 1400 leaves about 210 on
    // each side.
    content->setMaximumWidth(kContentWidest);
    centred->addWidget(content);
    auto* page = column(content);
    page->setContentsMargins(kPageMargin);

    auto* heading = new QWidget;
    auto* headingRow = line(heading, Space::m);
    auto* sparkle = new QLabel;
    sparkle->setPixmap(shellIcon(QStringLiteral("sparkles"), tone(Palette::primary)).pixmap(kSparkleSize));
    headingRow->addWidget(sparkle);
    auto* title = titleText(QStringLiteral("A second pair of eyes."), {.size = kHeadingSize});
    title->setObjectName(QStringLiteral("assistant-title"));
    headingRow->addWidget(title, 1);
    // Decided once, while the page is built. Later refreshes neither add nor remove this button,
    // so a change in the right shows only on a newly built page.
    if (sectionDialogs().callReview && m_context.can(Right::aiCallReview, Unloaded::refused)) {
        auto* review = outlinedButton(QStringLiteral("Call Review"));
        review->setObjectName(QStringLiteral("assistant-call-review"));
        review->setIcon(drawnIcon(phoneMark, tone(Palette::primary)));
        connect(review, &QPushButton::clicked, this, [this] {
            // Both conditions are tested again at the click, because the button stays on the page
            // long after the test that created it.
            if (m_context.alive() && sectionDialogs().callReview) sectionDialogs().callReview(this, m_context.api());
        });
        headingRow->addWidget(review);
    }
    page->addWidget(heading);
    page->addSpacing(Space::s);
    page->addWidget(wrapped(caption(QStringLiteral("Ask questions, attach photos or ask Nabru to take care of a task."))));
    page->addSpacing(Space::l);

    m_mode = new QWidget;
    m_mode->setObjectName(QStringLiteral("assistant-mode"));
    column(m_mode)->addWidget(new ManagedAiStatus(m_context.api()));
    GuideAnchor::mark(m_mode, QStringLiteral("assistant-mode"));
    page->addWidget(m_mode);
    page->addSpacing(Space::l);

    // drawSuggestions casts this box's layout back to WrapRow without a check, so another layout
    // type here needs a change there as well.
    m_suggestionBox = new QWidget;
    m_suggestionBox->setObjectName(QStringLiteral("assistant-suggestions"));
    (new WrapRow(Space::s, Space::s, m_suggestionBox))->setContentsMargins(0, 0, 0, 0);
    GuideAnchor::mark(m_suggestionBox, QStringLiteral("assistant-suggestions"));
    page->addWidget(m_suggestionBox);
    page->addSpacing(Space::l);

    m_loadNotice = new QWidget;
    m_loadNotice->setObjectName(QStringLiteral("assistant-load-notice"));
    auto* noticeRow = line(m_loadNotice, Space::m);
    m_loadText = wrapped(plainText(bodyText(QString())));
    setTextColor(m_loadText, tone(Palette::danger));
    noticeRow->addWidget(m_loadText);
    auto* reload = textButton(QStringLiteral("Retry"));
    reload->setObjectName(QStringLiteral("assistant-load-retry"));
    reload->setIcon(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)));
    // The handler looks up m_state at the click instead of capturing it, so it reaches the present
    // state after makeState has replaced an earlier one. The attach button and the field do the
    // same.
    connect(reload, &QPushButton::clicked, this, [this] { m_state->retryLoad(); });
    noticeRow->addWidget(reload);
    noticeRow->addStretch(1);
    m_loadNotice->hide();
    page->addWidget(m_loadNotice);

    auto* entries = new QWidget;
    entries->setObjectName(QStringLiteral("assistant-conversation"));
    m_entries = column(entries, Space::m);
    page->addWidget(entries);
    m_progress = new NabruProgress;
    m_progress->setObjectName(QStringLiteral("assistant-progress"));
    page->addSpacing(Space::m);
    page->addWidget(m_progress, 0, Qt::AlignLeft);
    // Takes up the spare height, so a short conversation stays at the top of the page.
    page->addStretch(1);
    m_scroll->setWidget(holder);
    outer->addWidget(m_scroll, 1);

    // The attachment row and the input bar stay under the conversation as it scrolls.
    auto* bottom = new QWidget(this);
    auto* bottomCentred = line(bottom);
    auto* bottomContent = new QWidget;
    bottomContent->setMaximumWidth(kContentWidest);
    bottomCentred->addWidget(bottomContent);
    auto* bottomColumn = column(bottomContent, Space::s);
    // The side margins repeat those of the scrolled content, and with the same widest size they
    // keep the input bar in line with the entries above.
    bottomColumn->setContentsMargins(kPageMargin.left(), Space::m, kPageMargin.right(), kPageMargin.bottom());
    m_attachedBox = new QWidget;
    m_attachedBox->setObjectName(QStringLiteral("assistant-attached"));
    column(m_attachedBox);
    bottomColumn->addWidget(m_attachedBox);

    auto* bar = new QWidget;
    auto* barPanel = new Panel(bar, {.padding = Space::m});
    barPanel->setObjectName(QStringLiteral("assistant-input-bar"));
    auto* barRow = line(bar, Space::m);
    // Without the right, m_attach stays null, which is why follow() tests it before use.
    if (m_context.can(Right::aiPhotos, Unloaded::granted)) {
        m_attach = iconButton(attachIcon(tone(Palette::primary)), QStringLiteral("Attach photos"));
        m_attach->setObjectName(QStringLiteral("assistant-attach"));
        connect(m_attach, &QToolButton::clicked, this, [this] { m_state->attach(); });
        barRow->addWidget(m_attach);
    }
    auto* fieldBox = new OutlinedBox;
    auto* fieldRow = line(fieldBox);
    fieldRow->setContentsMargins(Space::m, Space::xs, Space::m, Space::xs);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("assistant-question"));
    makeBareEditor(m_field);
    m_field->setPlaceholderText(QStringLiteral("Ask about your customers or pipeline…"));
    // The editor would otherwise insert a tab character, and the keyboard could not move on to the
    // ask button with Tab.
    m_field->setTabChangesFocus(true);
    // The editor handles Enter itself, so the page has to see the key before the editor does.
    m_field->installEventFilter(this);
    GuideAnchor::mark(m_field, QStringLiteral("assistant-question"));
    fieldRow->addWidget(m_field);
    barRow->addWidget(fieldBox, 1);
    m_ask = filledButton(QStringLiteral("Ask Nabru"));
    m_ask->setObjectName(QStringLiteral("assistant-ask"));
    connect(m_ask, &QPushButton::clicked, this, [this] { ask(); });
    barRow->addWidget(m_ask);
    bottomColumn->addWidget(barPanel);
    outer->addWidget(bottom);

    // Keeps the state's draft equal to the field. The ask button and Enter pass no text and rely
    // on this copy being up to date.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        m_state->setQuestion(m_field->toPlainText());
        fitField();
    });
    fitField();

    // Has to come before drawSuggestions and the first follow(), which both read the busy flag
    // through m_state.
    makeState();
    drawSuggestions();
    redrawOnChange(this, m_context, [this] {
        const QString id = workspaceIdOf(m_context);
        if (!m_context.alive()) return;
        // A refresh with the same id leaves the conversation alone and only updates the
        // suggestions and controls.
        if (id != m_workspaceId) {
            m_workspaceId = id;
            makeState();
            // A page that has not been shown yet leaves the loading to its first showEvent, which
            // then works on the new state.
            if (m_shown) m_state->loadConversation();
        }
        drawSuggestions();
        follow();
    });
}

AssistantPage::~AssistantPage() = default;

QStringList AssistantPage::suggestions(const Json& snapshot)
{
    QStringList texts{QStringLiteral("Who should I follow up with today?"), QStringLiteral("Show my pipeline summary")};
    const std::vector<Json> leads = snapshotLeads(snapshot);
    // Only the first lead is used: ten leads still give three suggestions, and none give two.
    if (!leads.empty()) texts << QStringLiteral("Tell me about ") + text(leads.front(), "company");
    return texts;
}

// Starts an empty conversation, both at construction and on a change of workspace. The old state
// goes by deleteLater, so it is not destroyed in the middle of a call that led here. Requests it
// still awaits find their guard pointer null after that and leave the page untouched.
void AssistantPage::makeState()
{
    if (m_state) m_state->deleteLater();
    m_state = new AssistantPageState(m_context.api(), this);
    m_drawnRevision = 0;
    // Clearing may run the textChanged handler, which writes to m_state, so the new state must
    // already be in place.
    m_field->clear();
    connect(m_state, &AssistantPageState::changed, this, &AssistantPage::follow);
    connect(m_state, &AssistantPageState::questionCleared, this, [this] {
        // The state has emptied its draft before it sends this signal, so textChanged is held
        // back. That also holds back the handler's fitField(), hence the direct call: without it
        // the field would keep the height of the question just sent.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
        fitField();
    });
    connect(m_state, &AssistantPageState::requestEnded, this, [this] {
        // Waits for the next turn of the event loop, when the handlers of the current signal are
        // done and the new entries are in the layout.
        QTimer::singleShot(0, this, &AssistantPage::scrollToEnd);
    });
    connect(m_state, &AssistantPageState::notice, this, [this](const QString& message) { toast(this, message); });
    // The shell follows the client's change events only with the online service; with the local
    // one the page reloads the workspace itself.
    connect(m_state, &AssistantPageState::workspaceChanged, this, [this] {
        if (m_context.alive() && !m_context.api().online()) m_context.refresh();
    });
    // Called directly because follow() compares revisions: a new state that also stands at 0 would
    // look already drawn, and the old workspace's entries would stay on screen.
    drawConversation();
    follow();
}

void AssistantPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page comes back into view. Only the first one takes the
    // focus and loads; later ones leave the reader's place and the conversation as they are.
    if (m_shown) return;
    m_shown = true;
    // The focus is set after the show has been handled. With the field as context, the timer is
    // dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
    m_state->loadConversation();
}

bool AssistantPage::eventFilter(QObject* watched, QEvent* event)
{
    // Enter asks; Shift+Enter starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is the only modifier tested, so Ctrl+Enter asks too, as does Enter on the number
        // pad.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            ask();
            // Swallows the key even when the state turns the ask down, so Enter does not add an
            // empty line to the draft while a request runs.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantPage::ask(std::optional<QString> question)
{
    // The task is not awaited here. Progress and outcome come back through the state's changed,
    // questionCleared and requestEnded signals. Without a question the state sends its own draft.
    m_state->ask(std::move(question));
}

// Brings everything on the page that depends on the state up to date, and may run at any time and
// repeatedly. The entries are rebuilt only for a new revision, so a mere change of the busy flag
// keeps the reader's text selection and the existing record widgets.
void AssistantPage::follow()
{
    const bool busy = m_state->busy();
    if (m_state->conversationRevision() != m_drawnRevision) drawConversation();
    // Entries drawn just above were given the busy flag when built; this reaches those kept from
    // an earlier drawing.
    for (const QPointer<AssistantRecords>& records : m_records)
        if (records) records->setBusy(busy);
    for (QPushButton* suggestion : m_suggestions) suggestion->setEnabled(!busy);
    drawAttached();
    drawLoadNotice();
    m_progress->setVisible(busy);
    if (m_attach) m_attach->setEnabled(m_state->mayAttach());
    m_ask->setEnabled(!busy);
    m_ask->setText(busy ? QStringLiteral("Working…") : QStringLiteral("Ask Nabru"));
}

void AssistantPage::drawSuggestions()
{
    auto* row = static_cast<WrapRow*>(m_suggestionBox->layout());
    // The layout and the list of plain pointers are emptied together, as follow() goes through the
    // list and must not meet a button that has been removed.
    clearLayout(row);
    m_suggestions.clear();
    for (const QString& suggestion : suggestions(m_context.snapshot())) {
        auto* button = outlinedButton(suggestion);
        button->setObjectName(QStringLiteral("assistant-suggestion"));
        button->setEnabled(!m_state->busy());
        connect(button, &QPushButton::clicked, this, [this, suggestion] { ask(suggestion); });
        row->addWidget(button);
        m_suggestions.push_back(button);
    }
}

void AssistantPage::drawConversation()
{
    clearLayout(m_entries);
    m_records.clear();
    for (const Json& entry : m_state->conversation()) {
        // The presence of the key decides, not its content. The state writes "question" into the
        // user's turns, while replies and failures carry "text" and are drawn as answer panels.
        const bool question = entry.is_object() && entry.contains("question");
        m_entries->addWidget(question ? questionBubble(entry) : answerPanel(entry));
    }
    // Marks this revision as shown, so the next follow() skips the rebuild until the state counts
    // up again.
    m_drawnRevision = m_state->conversationRevision();
}

void AssistantPage::drawAttached()
{
    // The row is rebuilt at each refresh, so the positions its chips report match the state's list
    // after a photo has been added or removed.
    clearLayout(m_attachedBox->layout());
    const auto& photos = m_state->attached();
    m_attachedBox->setVisible(!photos.empty());
    if (photos.empty()) return;
    std::vector<Json> previews;
    for (const AssistantPhoto& photo : photos) previews.push_back(photo.preview());
    // The chips keep the state they were drawn from, not the page's current one: a position from
    // an old row must not remove a photo from another workspace's draft.
    const QPointer<AssistantPageState> state(m_state);
    auto* chips = new AssistantPhotos(m_context.api(), std::move(previews), [state](int position) {
        if (state) state->removePhoto(position);
    });
    chips->setRemoveEnabled(!m_state->busy());
    m_attachedBox->layout()->addWidget(chips);
}

void AssistantPage::drawLoadNotice()
{
    const auto& failure = m_state->loadFailure();
    // A retry sets the busy flag before it calls the server, so the message disappears while the
    // retry runs and returns only if that fails too.
    m_loadNotice->setVisible(failure.has_value() && !m_state->busy());
    if (failure) m_loadText->setText(*failure);
}

// Returns a widget without a parent; the conversation layout that takes it in gives it one. The
// stretch in front pushes the bubble to the right.
QWidget* AssistantPage::questionBubble(const Json& entry)
{
    auto* holder = new QWidget;
    auto* row = line(holder);
    row->addStretch(1);
    auto* bubble = new Bubble;
    bubble->setObjectName(QStringLiteral("assistant-question-bubble"));
    bubble->setMaximumWidth(kBubbleWidest);
    auto* inside = column(bubble, Space::s);
    inside->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    const std::vector<Json> images = imagesOf(entry);
    if (!images.empty()) inside->addWidget(new AssistantPhotos(m_context.api(), images));
    auto* asked = wrapped(plainText(new QLabel(text(entry, "question"))));
    asked->setObjectName(QStringLiteral("assistant-question-text"));
    styleLabel(asked, tone(Palette::onDark), nabruFont(TextSize::body, Weight::medium), 1.45);
    // A short question keeps one line: a wrapping label alone would ask for a narrow bubble.
    const int textWidth = asked->fontMetrics().horizontalAdvance(asked->text()) + Space::xxs;
    // A text 200 wide asks for 200 and a little slack and stays on one line. One 900 wide is held
    // to 640 less the two side paddings, and wraps.
    asked->setMinimumWidth(std::min(textWidth, kBubbleWidest - 2 * Space::l));
    asked->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inside->addWidget(asked);
    row->addWidget(bubble);
    return holder;
}

// Draws replies, saved answers and failed requests alike. Missing fields come out as empty text,
// and the context note is left out altogether when empty.
QWidget* AssistantPage::answerPanel(const Json& entry)
{
    auto* body = new QWidget;
    auto* inside = column(body, Space::s);
    auto* label = caption(text(entry, "label"));
    label->setObjectName(QStringLiteral("assistant-answer-label"));
    inside->addWidget(label);
    auto* answer = wrapped(plainText(new QLabel(text(entry, "text"))));
    answer->setObjectName(QStringLiteral("assistant-answer-text"));
    styleLabel(answer, tone(Palette::text), nabruFont(TextSize::lead), kAnswerLineHeight);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inside->addWidget(answer);
    // A choice or retry in this answer goes to the conversation it belongs to, even if the page
    // has moved on to another state.
    const QPointer<AssistantPageState> state(m_state);
    auto* records = new AssistantRecords(
        m_context.api(), entry, m_state->busy(),
        [state](QString question, std::optional<QString> selection, std::optional<QString> retryId) {
            // The task is handed back, so the records widget can wait for the request to end.
            return askThrough(state, std::move(question), std::move(selection), std::move(retryId));
        });
    m_records.push_back(records);
    inside->addWidget(records);
    const QString note = text(entry, "contextNote");
    if (!note.isEmpty()) {
        auto* context = wrapped(plainText(caption(note)));
        context->setObjectName(QStringLiteral("assistant-context-note"));
        inside->addWidget(context);
    }
    auto* copy = textButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("assistant-copy"));
    // Copied out for the click handler, because the entry is an element of the state's list, which
    // can be replaced or grow while the panel stays on screen.
    const QString copied = text(entry, "text");
    connect(copy, &QPushButton::clicked, this, [this, copied] {
        QGuiApplication::clipboard()->setText(copied);
        toast(this, QStringLiteral("Answer copied."));
    });
    inside->addWidget(copy, 0, Qt::AlignLeft);
    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("assistant-answer"));
    return panel;
}

void AssistantPage::fitField()
{
    const QFontMetrics metrics(m_field->font());
    // For a plain text editor the document height counts lines, wrapped ones included, not pixels.
    // Six lines are clamped to four with a scroll bar allowed; three lines at a spacing of 18 give
    // 54 plus the margins.
    const int wanted = int(m_field->document()->size().height());
    const int lines = std::clamp(wanted, 1, kMostFieldLines);
    // Past four lines the field scrolls; below, a scroll bar would only stand in the text's way.
    m_field->setVerticalScrollBarPolicy(wanted > kMostFieldLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int margins = int(m_field->document()->documentMargin() * 2) + m_field->contentsMargins().top()
                        + m_field->contentsMargins().bottom();
    m_field->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

void AssistantPage::scrollToEnd()
{
    // The entries just drawn are laid out first, so the end is where the last one ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A scroll still running is halted first, or two animations would pull the bar to different
    // places. Stopped before its end it does not send finished, so it cannot make the bar jump
    // either.
    if (m_scrolling) m_scrolling->stop();
    if (!motionAllowed()) {
        bar->setValue(bar->maximum());
        return;
    }
    // The way is measured to the end as it stands at each step: wrapped texts may still settle.
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(Motion::easeOutCubic());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const int start = bar->value();
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar, start](const QVariant& value) {
        // From 200 with the end at 1000, half the way is 600. If the content has grown to 1200 by
        // then, the same step gives 700.
        bar->setValue(start + int(std::lround((bar->maximum() - start) * value.toDouble())));
    });
    connect(animation, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    m_scrolling = animation;
    // The animation deletes itself when it stops, and m_scrolling, a QPointer, becomes null with
    // it, so the next call has nothing stale to stop.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
