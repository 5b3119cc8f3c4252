/*
 * Builds the share dialog's window and keeps its drawing in step with the state object. The
 * state's change signal leads to redraw, which writes what the drawing depends on into text and
 * compares it with the text of the last drawing. During the review, a change limited to photo
 * confirmations or the controls is applied in place; otherwise the top, the stage and the controls
 * are drawn again, with focus and scroll position carried over. The card's size follows from the
 * window alone and is set again after the frame's own placement.
 */
#include "sharing/share_dialog/share_dialog_screen.h"

#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_progress_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace shareui;

namespace {

constexpr int kContentWidth = 900;
constexpr int kOuterMargin = Space::xl;
constexpr qreal kHeightShare = 0.88;
constexpr int kBusyMarkHeight = 28;

// A part drawn again goes at once from view and later from memory: the control that changed the
// state may still be inside its own signal.
void retire(QWidget* widget)
{
    // Null is allowed, so a first drawing with nothing to replace needs no test of its own.
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

void paintWhite(QWidget* widget)
{
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    widget->setPalette(white);
    widget->setAutoFillBackground(true);
}

// The named control that holds the keyboard focus inside `root`, to find its new drawing again.
struct HeldFocus
{
    QString name;
    int cursor = -1;
};

// Walks up from the focused widget to the first named one below root, passing over names that
// start with qt_, so focus in an unnamed inner editor is remembered by the name of its field. The
// cursor stays -1 unless a line edit has the focus. With the focus outside root the name stays
// empty.
HeldFocus heldFocus(QWidget* root)
{
    HeldFocus held;
    // The window's focus, also while it is not the active one.
    QWidget* focused = root->window()->focusWidget();
    if (!focused || !root->isAncestorOf(focused)) return held;
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) held.cursor = edit->cursorPosition();
    for (QWidget* widget = focused; widget && widget != root; widget = widget->parentWidget())
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"))) {
            held.name = widget->objectName();
            break;
        }
    return held;
}

// An empty name leaves the focus where it is. The fallback serves only when a name was held but no
// usable widget bears it now.
void restoreFocus(QWidget* root, const HeldFocus& held, QWidget* fallback)
{
    if (held.name.isEmpty()) return;
    for (QWidget* widget : root->findChildren<QWidget*>(held.name)) {
        // Retired parts can still be children of root, under the same names, until the event loop
        // deletes them. They are hidden, so this test passes them over.
        if (!widget->isVisibleTo(root) || !widget->isEnabled()) continue;
        if (auto* field = qobject_cast<InputField*>(widget); field && field->lineEdit()) {
            field->lineEdit()->setFocus(Qt::OtherFocusReason);
            if (held.cursor >= 0) field->lineEdit()->setCursorPosition(held.cursor);
            return;
        }
        widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (fallback) fallback->setFocus(Qt::OtherFocusReason);
}

// Everything the dialog's drawing reads of the state, but the photo confirmations and the
// approval tick, which the drawing takes over in place.
class Look
{
public:
    // Each entry ends with a separator, so neighbours cannot run together: ab then c differs from
    // a then bc.
    Look& operator<<(const QString& text)
    {
        m_text += text;
        m_text += QLatin1Char('\x1f');
        return *this;
    }
    Look& operator<<(bool on) { return *this << (on ? QStringLiteral("1") : QStringLiteral("0")); }
    Look& operator<<(int number) { return *this << QString::number(number); }
    Look& operator<<(const Json& value) { return *this << qs(value.dump()); }
    template <typename T>
    Look& operator<<(const std::optional<T>& value)
    {
        // An absent value writes a lone dash, a present one writes 1 and then itself, so an absent
        // text differs from a text that is a dash.
        if (!value) return *this << QStringLiteral("-");
        return *this << true << *value;
    }
    // The count comes first because the joined text cannot tell an empty list from a list of one
    // empty string: they write 0 and 1 before the same empty entry.
    Look& operator<<(const QStringList& list) { return *this << int(list.size()) << list.join(QLatin1Char('\x1e')); }
    Look& operator<<(const QSet<QString>& set)
    {
        // Sorted, because a hash may yield equal contents in a different order, which would pass
        // for a change.
        QStringList sorted(set.cbegin(), set.cend());
        sorted.sort();
        return *this << sorted;
    }
    template <typename V>
    Look& operator<<(const QHash<QString, V>& map)
    {
        QStringList keys = map.keys();
        keys.sort();
        *this << int(keys.size());
        for (const QString& key : std::as_const(keys)) *this << key << map.value(key);
        return *this;
    }
    Look& operator<<(const QByteArray& bytes) { return *this << bytesIdentity(bytes); }
    [[nodiscard]] const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The rights the drawing asks for.
constexpr Right kShownRights[] = {Right::cataloguePhotos,       Right::catalogueRates,       Right::catalogueStock,
                                  Right::whatsappSend,          Right::whatsappView,         Right::catalogueShareManual,
                                  Right::catalogueShareExport,  Right::catalogueShareMultiple};

// During the review, an unchanged result leaves the top and the stage as drawn, so a state field
// that either of them starts to read has to be added here. Photo confirmations stay out, or a tick
// would rebuild the whole stage.
QString stateLook(const CatalogueShareDialogState& s)
{
    Look look;
    for (const Right right : kShownRights) look << s.can(right) << s.can(right, Unloaded::refused);
    const CatalogueBatches& b = s.batches;
    look << b.ids << b.done << b.attempted << b.statuses << b.labels << b.batchSize << b.current;
    look << s.handedOverIds << s.chatPhone << int(s.chosenCustomers.size());
    for (const auto& [id, entry] : s.chosenCustomers) look << id << entry;
    look << s.recipients.has_value();
    if (s.recipients) {
        look << int(s.recipients->rows.size());
        for (const Json& row : s.recipients->rows) look << row;
        look << int(s.recipients->statuses.size());
        QStringList rows = s.recipients->statuses.keys();
        rows.sort();
        for (const QString& row : std::as_const(rows)) look << row << s.recipients->statuses.value(row);
        look << s.recipients->completed << s.recipients->errors << s.recipients->started;
    }
    look << s.previews << s.approvals << s.deliveries << s.choosingCustomers << s.apiSending << s.activeRecipient
         << s.preview << s.approval << s.whatsappStatus << s.delivery << s.openDeliveries << s.deliveryByItem
         << s.deliveryRows << s.fields << s.photoBytes << s.includePhotos << s.busy << s.textOnlyCards << shareModeKey(s.mode)
         << s.manualQueue << s.copyCards << s.priceFormat << s.rateLabelChoice << s.error << s.preparedFolder
         << s.selectedPhotos << s.refreshing << s.pollTicks << s.polling();
    return look.text();
}

// The approval tick is noted here and not in stateLook, so ticking it draws only the control area
// again.
QString controlsLook(const CatalogueShareDialogState& s, const ShareControls& c)
{
    Look look;
    look << c.confirmLineShown << c.photosRemaining << c.confirmLineText << c.photosElsewhere << c.elsewhereText
         << c.approvalShown << c.approvalText
         << c.secondaryShown << c.secondaryText << c.secondaryEnabled << c.primaryText << c.primaryEnabled << c.busy
         << s.approved;
    return look.text();
}

}  // namespace

CatalogueShareDialog::CatalogueShareDialog(CatalogueShareSetup setup, QWidget* window)
    : DialogFrame(QStringLiteral("Share selected articles"), QString(), new QWidget, nullptr, window),
      m_state(new CatalogueShareDialogState(std::move(setup), this)), m_images(new ShareImages(this))
{
    setObjectName(QStringLiteral("share-dialog"));
    setBarrierDismissible(false);
    setPreferredWidth(kContentWidth);
    closeButton()->setObjectName(QStringLiteral("share-close"));

    // The frame's parts fill the card in place of the standard scrolling body: only the stage's
    // own part scrolls, and the control area always stands at the bottom.
    m_frame = new QWidget(card());
    m_frame->setObjectName(QStringLiteral("share-frame"));
    // The frame goes right after the standard body, which is then hidden, and takes the card's
    // spare height through its stretch of 1.
    if (auto* cardColumn = qobject_cast<QVBoxLayout*>(card()->layout())) {
        cardColumn->insertWidget(cardColumn->indexOf(bodyArea()) + 1, m_frame, 1);
        bodyArea()->hide();
    }
    QVBoxLayout* frame = column(m_frame);
    auto* top = new QWidget(m_frame);
    m_top = column(top);
    frame->addWidget(top);
    auto* middle = new QWidget(m_frame);
    m_middle = column(middle);
    frame->addWidget(middle, 1);
    frame->addWidget(divider(m_frame));
    auto* bottom = new QWidget(m_frame);
    m_bottom = column(bottom);
    m_bottom->setContentsMargins(Space::xxl, Space::l, Space::xxl, Space::xl);
    frame->addWidget(bottom);

    card()->installEventFilter(this);
    connect(m_state, &CatalogueShareDialogState::changed, this, &CatalogueShareDialog::redraw);
    connect(m_state, &CatalogueShareDialogState::notice, this, [this](const QString& text) {
        if (isVisible()) toast(this, text);
    });
    connect(m_state, &CatalogueShareDialogState::finished, this, [this] {
        if (isVisible()) accept();
    });
    // dispose() runs here when the dialog finishes, again from the coroutine that opened it, and
    // once more in the destructor, so it has to bear repeated calls.
    connect(this, &QDialog::finished, m_state, &CatalogueShareDialogState::dispose);

    // The signals are connected by now, so a change sent from within open() is received. The
    // redraw after it gives a first drawing even if none was sent.
    m_state->open();
    redraw();
}

CatalogueShareDialog::~CatalogueShareDialog()
{
    // The drawn parts refer to the state: they go first.
    delete m_frame;
    m_state->dispose();
}

// Takes the smaller of the fixed limit and the window less its margins, never below zero, and
// centres the result. Where the margins leave room, a window of 1600 by 1000 gives a card of 900
// by 880 at (350, 60).
QRect CatalogueShareDialog::cardRect(QSize window)
{
    const int width = std::max(0, std::min(kContentWidth, window.width() - 2 * kOuterMargin));
    const int height = std::max(0, std::min(int(window.height() * kHeightShare), window.height() - 2 * kOuterMargin));
    return {(window.width() - width) / 2, (window.height() - height) / 2, width, height};
}

void CatalogueShareDialog::placeShareCard()
{
    // Before the dialog is shown its own size need not match the window yet, so the parent's size
    // is used.
    const QSize area = parentWidget() && !isVisible() ? parentWidget()->size() : size();
    const QRect wanted = cardRect(area);
    // Setting the geometry sends the card a resize or move event, which eventFilter answers by
    // coming back here. The comparison ends that round.
    if (card()->geometry() != wanted) card()->setGeometry(wanted);
}

bool CatalogueShareDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The base goes first, so that its placement is done and the one below has the last word.
    const bool handled = DialogFrame::eventFilter(watched, event);
    // The standard placement fits the card to its body; this card keeps its own size.
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (moved && (watched == card() || watched == parentWidget())) placeShareCard();
    return handled;
}

bool CatalogueShareDialog::event(QEvent* event)
{
    const bool handled = DialogFrame::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) placeShareCard();
    return handled;
}

void CatalogueShareDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    placeShareCard();
}

void CatalogueShareDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the dialog's own controls close it.
    if (event->key() == Qt::Key_Escape) {
        // Accepted and not passed on, since QDialog rejects on Escape.
        event->accept();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

// QDialog also comes here when its window is asked to close, so disabling the close button would
// not be enough to keep the dialog open while the state is busy.
void CatalogueShareDialog::reject()
{
    if (m_state->busy) return;
    DialogFrame::reject();
}

void CatalogueShareDialog::redraw()
{
    const QString look = stateLook(*m_state);
    const ShareControls controls = m_state->controls();
    const QString controlsDrawn = controlsLook(*m_state, controls);
    const bool sameState = look == m_drawnLook;
    const bool sameControls = controlsDrawn == m_drawnControls;
    m_drawnLook = look;
    m_drawnControls = controlsDrawn;
    closeButton()->setEnabled(!m_state->busy);

    // A tick on the review changes its own tile and the control area: the rest stays drawn.
    const bool inPlace = sameState && m_state->stage() == ShareStage::Reviewing && m_drawnStage == ShareStage::Reviewing &&
                         m_drawnRecipient == rowId(m_state->activeRecipient) && m_scroll && m_scroll->widget() &&
                         m_topContent;
    // In place needs an unchanged state text, a review both drawn and due, the same recipient, and
    // parts that still exist. Ticking the approval, for example, changes controlsLook but not
    // stateLook: the tiles stay and the controls are drawn again. A change that alters neither
    // text ends once the confirmations are shown.
    if (inPlace) {
        shareShowConfirmations(*m_state, m_scroll->widget());
        if (sameControls) return;
        // Focus is carried over only if it lies in the controls being replaced. Elsewhere, such as
        // on a photo's tick, it is left untouched.
        QWidget* focused = window()->focusWidget();
        const bool inControls = focused && m_controls && m_controls->isAncestorOf(focused);
        const HeldFocus held = inControls ? heldFocus(m_controls) : HeldFocus{};
        // Updates are off while old and new controls change places, so no half-made state is
        // painted.
        m_bottom->parentWidget()->setUpdatesEnabled(false);
        drawControls(controls);
        restoreFocus(m_bottom->parentWidget(), held, nullptr);
        m_bottom->parentWidget()->setUpdatesEnabled(true);
        return;
    }

    // Read before anything is retired, because hiding the focused widget makes Qt move the focus
    // away.
    const HeldFocus held = heldFocus(card());
    card()->setUpdatesEnabled(false);
    drawTop();
    drawStage();
    // Articles taken over from the last drawing show their ticks as the state holds them now.
    if (m_scroll && m_scroll->widget()) shareShowConfirmations(*m_state, m_scroll->widget());
    drawControls(controls);
    restoreFocus(card(), held, m_scroll ? static_cast<QWidget*>(m_scroll) : card());
    card()->setUpdatesEnabled(true);
}

void CatalogueShareDialog::drawTop()
{
    retire(m_topContent);
    const CatalogueShareDialogState& s = *m_state;
    auto* content = new QWidget(m_top->parentWidget());
    QVBoxLayout* down = column(content, Space::s);
    down->setContentsMargins(Space::xxl, Space::m, Space::xxl, 0);
    bool any = false;
    if (s.busy) {
        auto* progress = new NabruProgress({.height = kBusyMarkHeight}, content);
        progress->setObjectName(QStringLiteral("share-busy"));
        down->addWidget(progress);
        any = true;
    }
    if (!s.choosingCustomers && s.recipients) {
        const QString active = rowId(s.activeRecipient);
        std::function<void(const Json&)> open;
        // With a prepared folder the function stays empty, so the chips are given no way to open
        // another customer.
        if (!s.preparedFolder) open = [state = m_state](const Json& row) { state->viewCustomer(row); };
        // Repeated ids count once: A, B, A make 2.
        const int items = int(QSet<QString>(s.batches.ids.cbegin(), s.batches.ids.cend()).size());
        QWidget* chips = catalogueRecipientChips(s.recipients->rows, s.activeRecipient ? std::optional(active) : std::nullopt,
                                                 open, {}, &*s.recipients, items, content);
        chips->setObjectName(QStringLiteral("share-recipient-chips"));
        down->addWidget(chips);
        any = true;
    }
    if (s.error) {
        QLabel* error = line(*s.error, tone(Palette::danger), TextSize::body, content, Weight::semibold);
        error->setObjectName(QStringLiteral("share-error"));
        down->addWidget(error);
        any = true;
    }
    m_top->addWidget(content);
    // This also shows the new widget, which is needed when its parent is already visible. With
    // nothing in it, hiding it keeps its margins from taking room.
    content->setVisible(any);
    m_topContent = content;
}

void CatalogueShareDialog::drawStage()
{
    const ShareStage stage = m_state->stage();
    const QString recipient = rowId(m_state->activeRecipient);
    // Compared before both are overwritten below, since the scroll position is kept only for the
    // same stage and recipient.
    const bool sameView = m_drawnStage == stage && m_drawnRecipient == recipient;
    m_drawnStage = stage;
    m_drawnRecipient = recipient;

    if (stage == ShareStage::ChoosingCustomers) {
        retire(m_scroll);
        m_scroll = nullptr;
        if (m_picker) return;
        // Made afresh each time the choice begins, and kept while it lasts: it holds the search.
        m_picker = new CatalogueRecipientPicker(m_state->api(), m_state->chosenCustomers, [this] { redraw(); },
                                                m_state->can(Right::catalogueShareMultiple, Unloaded::refused),
                                                m_middle->parentWidget());
        m_picker->setObjectName(QStringLiteral("share-picker"));
        // The picker lines up with the stages' scrolling bodies.
        m_middle->setContentsMargins(Space::xxl, Space::l, Space::xxl, 0);
        m_middle->addWidget(m_picker, 1);
        m_picker->show();
        return;
    }

    retire(m_picker);
    m_picker = nullptr;
    if (!m_scroll) {
        m_middle->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(m_middle->parentWidget());
        m_scroll->setObjectName(QStringLiteral("share-stage"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setFocusPolicy(Qt::StrongFocus);
        paintWhite(m_scroll);
        paintWhite(m_scroll->viewport());
        m_middle->addWidget(m_scroll, 1);
        m_scroll->show();
    }
    const int kept = sameView ? m_scroll->verticalScrollBar()->value() : 0;
    // takeWidget hands the old content over without deleting it. It has to outlive stageContent,
    // which offers its parts for reuse through m_reuse; what is not taken over goes when the old
    // content is retired.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(stageContent());
    retire(old);
    m_scroll->verticalScrollBar()->setValue(kept);
}

QWidget* CatalogueShareDialog::stageContent()
{
    CatalogueShareDialogState& s = *m_state;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("share-stage-content"));
    paintWhite(content);
    // Its height follows its width alone: the least height of wrapped texts at their narrowest
    // would make a short stage scroll.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    QVBoxLayout* down = column(content);
    down->setContentsMargins(Space::xxl, Space::l, Space::xxl, Space::xxl);
    QWidget* progress = catalogueBatchProgress(s.batches, !s.busy && !s.preview, [this] { redraw(); }, content);
    progress->setObjectName(QStringLiteral("share-progress"));
    down->addWidget(progress);
    if (s.batches.current.isEmpty()) down->addWidget(finishedLines(content));
    addGap(down, Space::l);

    // Turns the parts of the former drawing into the offer, so it has to run once per drawing and
    // before an area asks for them.
    m_reuse.startDrawing();
    // The first match decides the area. Sending comes before all else, then the lack of a current
    // batch. Neither folder nor preview gives the details, a preview without a folder gives the
    // review, and a folder gives the prepared area whether or not a preview is still there.
    const ShareScreen screen{s, *m_images, this, &m_reuse};
    // Once every batch is through there is nothing left to choose: no details area.
    QWidget* area = s.apiSending                         ? shareSendingArea(screen, content)
                    : s.batches.current.isEmpty()        ? nullptr
                    : !s.preparedFolder && !s.preview    ? shareDetailsArea(screen, content)
                    : !s.preparedFolder                  ? shareReviewArea(screen, content)
                                                         : sharePreparedArea(screen, content);
    if (area) down->addWidget(area);
    down->addStretch(1);
    return content;
}

QWidget* CatalogueShareDialog::finishedLines(QWidget* parent)
{
    CatalogueShareDialogState& s = *m_state;
    auto* lines = new QWidget(parent);
    lines->setObjectName(QStringLiteral("share-finished"));
    QVBoxLayout* down = column(lines);
    addGap(down, Space::m);
    const bool failed = s.batches.failed() > 0;
    QLabel* text = bodyText(s.finishedText(), lines);
    text->setObjectName(QStringLiteral("share-finished-text"));
    down->addWidget(text);
    if (failed) {
        addGap(down, Space::s);
        QPushButton* retry = placeButton(down, outlinedButton(QStringLiteral("Review unfinished items again"), lines),
                                         QStringLiteral("share-retry-unfinished"), true,
                                         [state = m_state] { state->retryUnfinishedItems(); });
        // Comes after placeButton has added the button, because a layout aligns only widgets it
        // already holds.
        down->setAlignment(retry, Qt::AlignLeft);
    }
    return lines;
}

void CatalogueShareDialog::drawControls(const ShareControls& described)
{
    retire(m_controls);
    QWidget* controls = shareControlsArea(*m_state, described, m_bottom->parentWidget());
    m_bottom->addWidget(controls);
    // Shown explicitly because restoreFocus runs right after this and skips widgets that are still
    // hidden.
    controls->show();
    m_controls = controls;
}
