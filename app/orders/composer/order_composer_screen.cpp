/*
 * Builds the composer's widgets once and from then on redraws them out of OrderComposerState. The
 * constructor lays out the header, progress strip, scrolling body and action bar, connects the
 * state's changed signal to redraw and draws a first time; the first showEvent starts the state.
 * What the user does goes to the state through calls such as edit, save and decision, and comes
 * back to the screen through redraw. A redraw takes down and rebuilds the buttons, banners and
 * customer row, but keeps the lasting input fields and only syncs their values. m_redrawing is set
 * meanwhile, so that text and ticks set by the drawing are not taken for edits.
 */
#include "orders/composer/order_composer_screen.h"

#include "api/sales_api.h"
#include "catalogue/catalogue_marks.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_fields.h"
#include "kit/kit_focus_ring.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_segments.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen_marks.h"
#include "orders/composer/order_composer_wiring.h"
#include "orders/composer/order_composer_screen_texts.h"
#include "orders/record_values.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Text = OrderComposerState::Text;

constexpr int kFieldWidth = 220;
// Also the preferred width of the question that goBack asks.
constexpr int kWideNotesWidth = 360;

QIcon primaryMark(ComposerMark mark)
{
    return composerIcon(mark, tone(Palette::primary));
}

// Button texts are shown as written: "&" is not a shortcut mark here.
QPushButton* named(QPushButton* button, const QString& name, const QIcon& icon = {})
{
    // Qt paints "&&" as one sign, so "Save & Accept" is stored as "Save && Accept" and still reads
    // as written. Pass a button through here once: a second pass would double the signs again and
    // show two.
    button->setText(button->text().replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setObjectName(name);
    if (!icon.isNull()) button->setIcon(icon);
    return button;
}

// A tonal button: filled with the pale green, primary text.
QPushButton* tonalButton(const QString& text, const QString& name, const QIcon& icon)
{
    QPushButton* button = named(chipButton(text), name, icon);
    // The button starts an action, so a click must not leave it held down like a chosen chip.
    button->setCheckable(false);
    return button;
}

// Text in the danger colour on a control the application's style sheet dresses.
void dangerText(QWidget* control)
{
    // The colour is written into the sheet as its hex name, so it stays what the palette gave at
    // this moment.
    control->setStyleSheet(QStringLiteral("color: %1;").arg(tone(Palette::danger).name()));
}

QLabel* markLabel(const QIcon& icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(Size::mark, Size::mark));
    // QIcon may hand back a smaller pixmap than asked for; the fixed size keeps the text beside
    // the mark at the same distance.
    label->setFixedSize(Size::mark, Size::mark);
    return label;
}

}  // namespace

// The order of the body matters: the make methods read m_state and m_wiring, and redraw reaches
// into the widgets they create, so the hooks come first and redraw last.
OrderComposer::OrderComposer(OrderComposerSetup setup, OrderComposerWiring wiring, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<OrderComposerState>(std::move(setup))), m_wiring(std::move(wiring))
{
    setObjectName(QStringLiteral("order-composer"));
    m_state->setScreen(this);
    m_state->setAddingDialogs(m_wiring.addingDialogs);
    m_state->customerHooks.pickCustomer = m_wiring.pickCustomer;
    // Order management's share and slip act with the user's own rate right, read when they run.
    const QPointer<OrderComposerState> state(m_state.get());
    // The hook is set only where the wiring brings a share function. The closure is kept by the
    // state itself, so it holds the state through a QPointer; should the state be gone, the rate
    // right passed on is false.
    if (const auto share = m_wiring.sharing.share)
        m_state->setOrderShare([share, state](QWidget* screen, Json order, QString workspaceName) {
            return share(screen, state && state->showRates(), std::move(order), std::move(workspaceName));
        });
    // As with sharing, but the service is needed too: with the state gone, the slip function gets
    // a null api and no rate right.
    if (const auto slip = m_wiring.sharing.exportSlip)
        m_state->setSlipExport([slip, state](Json order, QString workspaceName, std::optional<QString> layout) {
            return slip(state ? state->setup().api : nullptr, state && state->showRates(), std::move(order),
                        std::move(workspaceName), std::move(layout));
        });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(divider(this));

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("composer-progress"));
    m_progress->setFixedHeight(Space::hair);
    // A plain child widget paints no ground of its own. With auto fill it paints the palette's
    // Window colour, which is set just below and is all that makes this strip visible.
    m_progress->setAutoFillBackground(true);
    QPalette bar = m_progress->palette();
    bar.setColor(QPalette::Window, tone(Palette::primary));
    m_progress->setPalette(bar);
    column->addWidget(m_progress);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composer-body"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its fields take the keys and it scrolls to the focused one: the area itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_body = new QWidget;
    // The body is as tall as its fields need at the width they have. Its least height (that of
    // every field row wrapped to its narrowest) would leave a tall blank band under the content.
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(Space::l, Space::l, Space::l, Space::xxl);
    body->setSpacing(Space::ml);
    // This layout stays for the composer's whole life; drawBanners empties and refills it, so the
    // banners keep their place above the customer panel.
    m_banners = new QVBoxLayout;
    m_banners->setSpacing(Space::sm);
    body->addLayout(m_banners);
    body->addWidget(makeCustomerPanel());
    if (m_wiring.itemArea) {
        // The wiring may have no item area, and its factory may return null; code that uses
        // m_itemArea has to test it. The factory runs in the middle of construction, before the
        // closing panel, the action bar and the first redraw exist.
        m_itemArea = m_wiring.itemArea(*this, m_body);
        if (m_itemArea) body->addWidget(m_itemArea);
    }
    body->addWidget(makeClosingPanel());
    // Takes up the spare height, so that the panels stay at the top in their own height instead of
    // being pulled apart.
    body->addStretch(1);
    // The scroll area becomes the owner of the body, which was made without a parent. The body
    // already has its layout here, as the scroll area needs it to size the body.
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);
    column->addWidget(divider(this));
    column->addWidget(makeActionBar());

    // Only a new order that was given no customer starts with the keys on the customer button;
    // startingFocus uses this up.
    m_startOnCustomer = !m_state->setup().existing && !m_state->setup().initialCustomer;
    // Connected once the widgets are there, since a change signalled earlier would make redraw
    // touch widgets not made yet.
    connect(m_state.get(), &OrderComposerState::changed, this, &OrderComposer::redraw);
    redraw();
}

// Gives the customer button once. The flag is cleared only when the button is really handed out:
// while it is missing or disabled the answer is null and the flag stays, so that drawCustomerRow
// can ask again on a later redraw.
QWidget* OrderComposer::startingFocus()
{
    if (!m_startOnCustomer || !m_chooseCustomer || !m_chooseCustomer->isEnabled()) return nullptr;
    m_startOnCustomer = false;
    return m_chooseCustomer;
}

OrderComposer::~OrderComposer()
{
    // Pending draft changes are written now; later answers change nothing.
    m_state->dispose();
}

// Measures the window, not this widget, so a composer inside a wider frame goes by the frame. The
// limit itself counts as wide, and so does a width of zero.
bool OrderComposer::narrow() const
{
    const QWidget* frame = window();
    return frame && frame->width() > 0 && frame->width() < kNarrowBelow;
}

void OrderComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // When the composer is its own window, resizeEvent already sees the change. Showing it again
    // does no harm: Qt keeps one entry for the same filter object on a window.
    if (QWidget* frame = window(); frame != this) frame->installEventFilter(this);
    // What follows belongs to the first show only; hiding and showing the composer again must not
    // start the state a second time.
    if (m_started) return;
    m_started = true;
    // Set before the start, so that later resizes are compared with the width class that is drawn
    // here.
    m_wasNarrow = narrow();
    m_state->start();
    redraw();
}

void OrderComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Most resizes stay within one width class and need no redraw. Only crossing the limit changes
    // which widgets are shown, so only then is the screen drawn anew and the signal sent.
    if (narrow() == m_wasNarrow) return;
    m_wasNarrow = narrow();
    redraw();
    emit widthClassChanged(m_wasNarrow);
}

// Watches the window, whose width decides narrow() and may change without this widget being
// resized. Whichever of this and resizeEvent comes first updates m_wasNarrow; the other then finds
// no difference, so one crossing gives one redraw and one signal.
bool OrderComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize && narrow() != m_wasNarrow) {
        m_wasNarrow = narrow();
        redraw();
        emit widthClassChanged(m_wasNarrow);
    }
    // The event is passed on in either case, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Starts the operation and does not wait for it: the returned task is dropped while the coroutine
// runs on. An empty function, meaning the wiring does not offer the operation, is passed over.
void OrderComposer::runOnState(const std::function<QCoro::Task<void>(OrderComposerState&)>& operation)
{
    if (operation) operation(*m_state);
}

void OrderComposer::save(const QString& status, OrderSaveOptions options)
{
    // A save asked for while the state is busy is dropped, not queued.
    if (m_state->busy()) return;
    m_state->save(status, options);
}

QCoro::Task<void> OrderComposer::chooseCustomer()
{
    if (!m_wiring.chooseCustomer) co_return;
    // The composer may be destroyed while the chooser is open. After the wait no member may be
    // touched until this pointer has been tested.
    const QPointer<OrderComposer> self(this);
    // The id is copied out before the wait, because the form's customer may be another one
    // afterwards. It is empty when no customer was set.
    const QString before = m_state->form().customer ? textAt(*m_state->form().customer, "id") : QString();
    co_await m_wiring.chooseCustomer(*m_state);
    if (!self || m_state->disposed()) co_return;
    // The button that opened the chooser was drawn anew meanwhile: the keys would be nowhere.
    const bool chosen = m_state->form().customer && textAt(*m_state->form().customer, "id") != before;
    // A newly chosen customer leads on to the article search. If the id was empty before and is
    // "c7" now, the keys go to the search field; if "c7" was there and is there still, they go
    // back to the customer button.
    QWidget* next = chosen && m_itemArea ? m_itemArea->findChild<QLineEdit*>(QStringLiteral("composer-search")) : nullptr;
    // Looked up by name, since drawCustomerRow replaces the button on each redraw. It also serves
    // when there is no item area or its search field is disabled.
    if (!next || !next->isEnabled()) next = m_customerRow->findChild<QPushButton*>(QStringLiteral("composer-customer"));
    if (next && next->isVisible()) next->setFocus(Qt::TabFocusReason);
}

QCoro::Task<void> OrderComposer::goBack()
{
    // The question below suspends this coroutine, and the composer may be gone when it resumes.
    const QPointer<OrderComposer> self(this);
    if (m_state->busy()) co_return;
    if (m_state->differsFromSaved()) {
        auto* text = bodyText(QStringLiteral("Your changes to this order form are not saved. Leave and lose them?"));
        text->setWordWrap(true);
        auto* actions = new DialogActions;
        QPushButton* keep = actions->add(named(outlinedButton(QStringLiteral("Keep editing")),
                                               QStringLiteral("composer-keep-editing")));
        QPushButton* leave = actions->add(named(filledButton(QStringLiteral("Discard changes")),
                                                QStringLiteral("composer-discard-changes")));
        auto* question = new DialogFrame(QStringLiteral("Discard changes?"), QString(), text, actions, this);
        question->setObjectName(QStringLiteral("composer-back-question"));
        // The dialog frees itself when it closes, whichever button ended it.
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->setPreferredWidth(kWideNotesWidth);
        connect(keep, &QPushButton::clicked, question, &QDialog::reject);
        connect(leave, &QPushButton::clicked, question, &QDialog::accept);
        // open shows the dialog and returns at once; the wait is the co_await below, which leaves
        // the event loop running.
        question->open();
        // Anything other than Accepted counts as a wish to stay.
        const bool discard = co_await dialogFinished(question) == QDialog::Accepted;
        if (!self || !discard) co_return;
    }
    // The callback is copied into a local first, as calling it may destroy the composer together
    // with the setup that held it. The composer does not close itself: without a callback nothing
    // happens.
    if (const auto close = m_state->setup().onClose) close();
}

// Header bar -----------------------------------------------------------------------------------

QWidget* OrderComposer::makeHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("composer-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(Space::m, Space::sm, Space::l, Space::sm);
    row->setSpacing(Space::m);

    m_back = iconButton(primaryMark(ComposerMark::Back), QStringLiteral("Back"), header);
    m_back->setObjectName(QStringLiteral("composer-back"));
    connect(m_back, &QToolButton::clicked, this, [this] { goBack(); });
    row->addWidget(m_back, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(Space::xxs);
    // Empty for now; drawHeaderActions sets the title on each redraw.
    m_title = titleText(QString(), {.size = TextSize::heading}, header);
    m_title->setObjectName(QStringLiteral("composer-title"));
    titles->addWidget(m_title);
    m_statusRow = new QHBoxLayout;
    m_statusRow->setSpacing(Space::xs);
    titles->addLayout(m_statusRow);
    // The stretch gives the spare width to the titles, which pushes the actions to the right edge.
    row->addLayout(titles, 1);

    // The actions wrap onto a second row where the window is too narrow for all of them.
    auto* actions = new QWidget(header);
    actions->setObjectName(QStringLiteral("composer-header-actions"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the row around it that the height depends on the width: two rows of buttons need more
    // height than one.
    policy.setHeightForWidth(true);
    actions->setSizePolicy(policy);
    m_headerActions = new WrapRow(Space::s, Space::s, actions);
    row->addWidget(actions, 0, Qt::AlignVCenter);
    return header;
}

// Refreshes the lasting Back button and title and builds the status row and the actions anew,
// since which of them exist depends on the saved order and on the user's rights.
void OrderComposer::drawHeaderActions()
{
    OrderComposerState& s = *m_state;
    m_back->setEnabled(!s.busy());
    m_title->setText(composerTitle(s));

    // Emptied first, or each redraw would add another status beside the old one.
    clearLayout(m_statusRow);
    auto* status = tag(composerStatusText(s));
    status->setObjectName(QStringLiteral("composer-status"));
    m_statusRow->addWidget(status);
    // Version 0 is the form's starting value and gets no label; the first one shown is "v1".
    if (s.form().version > 0) {
        auto* version = caption(QStringLiteral("v%1").arg(s.form().version));
        version->setObjectName(QStringLiteral("composer-version"));
        m_statusRow->addWidget(version);
    }
    m_statusRow->addStretch(1);

    clearLayout(m_headerActions);
    auto* mode = new KitSegments({{QStringLiteral("pack"), QStringLiteral("Boxes × Pcs"), {}},
                                  {QStringLiteral("unit"), QStringLiteral("Direct Units"), {}}},
                                 s.form().entryMode);
    mode->setObjectName(QStringLiteral("composer-entry-mode"));
    mode->setEnabled(s.editable());
    const QPointer<OrderComposerState> state(m_state.get());
    // The choice goes to the state as the text "pack" or "unit", the same values the segments
    // compare with entryMode.
    connect(mode, &KitSegments::chosen, this, [state](const QString& value) {
        if (state) state->edit(Text::EntryMode, value);
    });
    m_headerActions->addWidget(mode);
    // Sharing, quotation and a fresh order are offered only once there is a saved order; before
    // that the entry mode stands alone here.
    if (!s.form().savedOrder) return;
    addSharingActions();
    if (s.canCreateQuotation()) {
        auto* quote = named(outlinedButton(QStringLiteral("To Quotation")), QStringLiteral("composer-to-quotation"),
                            shellIcon(QStringLiteral("document"), tone(Palette::primary)));
        quote->setEnabled(!s.busy());
        connect(quote, &QPushButton::clicked, this, [state] {
            // Tested again at the click, because the state may have become busy since the button
            // was drawn.
            if (state && !state->busy()) state->convertToQuotation();
        });
        m_headerActions->addWidget(quote);
    }
    if (s.canCreate()) {
        auto* fresh = named(outlinedButton(QStringLiteral("New order")), QStringLiteral("composer-new-order"),
                            sectionMark(QStringLiteral("plus"), tone(Palette::primary)));
        fresh->setEnabled(!s.busy());
        connect(fresh, &QPushButton::clicked, this, [state] {
            // The same second look as for the quotation: a button drawn as enabled does not prove
            // that the state is still idle.
            if (state && !state->busy()) state->startFreshOrder();
        });
        m_headerActions->addWidget(fresh);
    }
}

// The slip menu and "WhatsApp" act on the order as last saved; they belong to order management
// and come with it.
void OrderComposer::addSharingActions()
{
    OrderComposerState& s = *m_state;
    const QPointer<OrderComposerState> state(m_state.get());
    if (s.canExport() && s.exportsSlips()) {
        auto* slip = named(outlinedButton(QStringLiteral("PDF Slip")), QStringLiteral("composer-pdf-slip"),
                           shellIcon(QStringLiteral("document"), tone(Palette::primary)));
        slip->setToolTip(QStringLiteral("Export PDF slip"));
        auto* menu = new QMenu(slip);
        menu->setObjectName(QStringLiteral("composer-pdf-slip-menu"));
        const std::pair<const char*, const char*> layouts[] = {{"PDF: Order Book Size-Grid Slip", "size_grid"},
                                                               {"PDF: Detailed Line Slip", "detailed"}};
        for (const auto& [label, value] : layouts) {
            QAction* action = menu->addAction(QString::fromUtf8(label));
            // The values are those the form uses for pdfLayout. Picking one here passes it to this
            // export only; the handler does not edit the form's own layout.
            action->setData(QString::fromLatin1(value));
            // The layout is copied into the closure, because the menu is used long after this loop
            // has ended.
            connect(action, &QAction::triggered, this, [state, layout = QString::fromLatin1(value)] {
                if (state) state->exportSlip(layout);
            });
        }
        // With a menu set, pressing the button opens it. The button is the menu's parent, so the
        // menu goes when a redraw removes the button.
        slip->setMenu(menu);
        m_headerActions->addWidget(slip);
    }
    if (s.canWhatsApp() && s.sharesOrders()) {
        auto* share = named(outlinedButton(QStringLiteral("WhatsApp")), QStringLiteral("composer-whatsapp"),
                            sectionMark(QStringLiteral("arrow-out"), tone(Palette::primary)));
        share->setEnabled(!s.busy());
        connect(share, &QPushButton::clicked, this, [state] {
            // The closure outlives this drawing, so both the state's existence and its idleness
            // are asked at the click.
            if (state && !state->busy()) state->shareSavedOrder();
        });
        m_headerActions->addWidget(share);
    }
}

// Banners --------------------------------------------------------------------------------------

namespace {

// A bordered notice on a pale ground in one of the two alert colours.
class ComposerBanner : public QFrame
{
public:
    ComposerBanner(const QColor& ink, const QColor& ground, QWidget* parent = nullptr)
        : QFrame(parent), m_ink(ink), m_ground(ground)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_ink, 1));
        painter.setBrush(m_ground);
        // A pen one wide is centred on its path. Moved in by half a pixel, a box of 200 by 40 is
        // outlined from 0.5 to 199.5 and from 0.5 to 39.5, so the line lies wholly inside and is
        // not cut at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
    }

private:
    QColor m_ink;
    QColor m_ground;
};

} // namespace

// The box's layout must remain a QVBoxLayout: drawBanners casts it back to that type to add a row
// of buttons under the text. The text label is named after the box, as in
// "composer-draft-banner-text".
QFrame* composerBanner(const QString& name, const QIcon& icon, const QString& text, const QColor& ink,
                       const QColor& ground, QWidget* parent)
{
    auto* box = new ComposerBanner(ink, ground, parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    column->setSpacing(Space::s);
    auto* row = new QHBoxLayout;
    row->setSpacing(Space::sm);
    // Held at the top, so that the mark stays beside the first line when a long text wraps.
    row->addWidget(markLabel(icon, box), 0, Qt::AlignTop);
    auto* label = bodyText(text, box);
    label->setObjectName(name + QStringLiteral("-text"));
    label->setWordWrap(true);
    setTextColor(label, ink);
    row->addWidget(label, 1);
    column->addLayout(row);
    return box;
}


// Both banners may stand at once, the local draft above the rejection. With neither, the layout is
// left empty.
void OrderComposer::drawBanners()
{
    OrderComposerState& s = *m_state;
    clearLayout(m_banners);
    const QPointer<OrderComposerState> state(m_state.get());
    if (s.drafts().pendingDraft()) {
        const QColor ink = tone(Palette::warning);
        auto* box = composerBanner(QStringLiteral("composer-draft-banner"), catalogueIcon(CatalogueMark::Restore, ink),
                           localDraftBannerText(*s.drafts().pendingDraft()), ink, tone(Palette::paleAmber), m_body);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* discard = named(textButton(QStringLiteral("Discard")), QStringLiteral("composer-draft-discard"));
        auto* resume = named(filledButton(QStringLiteral("Resume draft")), QStringLiteral("composer-draft-resume"));
        // The buttons act through the guarded state pointer alone; a banner that has served its
        // purpose goes with the next redraw, not here.
        connect(discard, &QPushButton::clicked, this, [state] {
            if (state) state->discardLocalDraft();
        });
        connect(resume, &QPushButton::clicked, this, [state] {
            if (state) state->resumeLocalDraft();
        });
        actions->addWidget(discard);
        actions->addWidget(resume);
        // Holds because composerBanner gives its box a vertical layout; the buttons come below the
        // text.
        static_cast<QVBoxLayout*>(box->layout())->addLayout(actions);
        m_banners->addWidget(box);
    }
    // The text is optional, and the banner is drawn only when the saved order yields one.
    if (const auto rejected = rejectionBannerText(s.form().savedOrder)) {
        const QColor ink = tone(Palette::danger);
        m_banners->addWidget(composerBanner(QStringLiteral("composer-rejection-banner"), composerIcon(ComposerMark::Error, ink),
                                    *rejected, ink, tone(Palette::paleRed), m_body));
    }
}

// Customer and details -------------------------------------------------------------------------

InputField* OrderComposer::textField(const QString& label, OrderComposerState::Text field, const QString& name,
                                     FieldHeight height)
{
    // Both heights give the same kind of field. Code that needs the line edit must allow for a
    // two-line field having none, as syncField does.
    auto* input = new InputField(label, {.lines = height == FieldHeight::TwoLines ? 2 : 1});
    input->setObjectName(name);
    const QPointer<OrderComposerState> state(m_state.get());
    // Each change of the text goes straight to the state under the given Text value. This holds
    // for text set by code outside a redraw too, which the list buttons of agent and transport
    // rely on.
    connect(input, &InputField::textChanged, this, [this, state, field](const QString& text) {
        // A redraw setting the text is no edit.
        if (!m_redrawing && state) state->edit(field, text);
    });
    return input;
}

void OrderComposer::syncField(InputField* field, const QString& text, bool enabled)
{
    if (!field) return;
    // The field being typed in keeps its text and cursor; a value set from outside shows at once,
    // also in a one-line field that only holds the focus (the first field when the composer opens,
    // before its number has come).
    const QWidget* editor = field->editor();
    // A line edit counts as typed in only once the user has changed it: Qt marks it modified on
    // typing and unmarks it when code sets the text. So a focused, untouched number field still
    // takes the proposed number. A two-line field has no such mark, and there the focus alone
    // protects the text.
    const bool typedIn = editor && editor->hasFocus() && (!field->lineEdit() || field->lineEdit()->isModified());
    // Equal text is not set again, as that would move the cursor for nothing.
    if (field->text() != text && !typedIn) field->setText(text);
    // The enabled state applies even to the field being typed in; only its text is spared.
    field->setEnabled(enabled);
}

QWidget* OrderComposer::makeCustomerPanel()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::ml);
    m_customerRow = new QWidget(content);
    m_customerRow->setObjectName(QStringLiteral("composer-customer-row"));
    // The layout attaches itself to the row widget, and drawCustomerRow fetches it back from
    // there. The row stays empty until the first redraw.
    new WrapRow(Space::sm, Space::s, m_customerRow);
    column->addWidget(m_customerRow);

    m_details = new QWidget(content);
    m_details->setObjectName(QStringLiteral("composer-details"));
    auto* fields = new WrapRow(Space::l, Space::lg, m_details);
    const auto add = [fields](QWidget* widget) {
        // One width for each field lets the wrapped rows line up as columns.
        widget->setFixedWidth(kFieldWidth);
        fields->addWidget(widget);
    };
    m_number = textField(QStringLiteral("Order No."), Text::Number, QStringLiteral("composer-number"));
    add(m_number);
    const QPointer<OrderComposerState> state(m_state.get());
    // The picked date arrives as an optional, empty when the user clears the field, and is handed
    // to the state as it is.
    m_orderDate = new DateField(
        QStringLiteral("Order Date"), m_state->form().orderDate,
        [state](const std::optional<QString>& picked) {
            if (state) state->editOrderDate(picked);
        },
        {.clearable = true, .firstDate = QStringLiteral("2020-01-01")});
    m_orderDate->setObjectName(QStringLiteral("composer-order-date"));
    add(m_orderDate);
    m_deliveryDate = new DateField(QStringLiteral("Requested delivery date"), m_state->form().deliveryDate,
                                   [state](const std::optional<QString>& picked) {
                                       if (state) state->editDeliveryDate(picked);
                                   },
                                   {.clearable = true, .firstDate = QStringLiteral("2000-01-01")});
    m_deliveryDate->setObjectName(QStringLiteral("composer-delivery-date"));
    add(m_deliveryDate);
    m_reference = textField(QStringLiteral("Customer reference / PO"), Text::Reference,
                            QStringLiteral("composer-reference"));
    add(m_reference);
    // A lasting place for the salesman. drawDetails puts either a dropdown or a text field into
    // it, and the holder keeps the position in the row while its content changes.
    m_salesmanHolder = new QWidget;
    m_salesmanHolder->setObjectName(QStringLiteral("composer-salesman"));
    auto* holder = new QVBoxLayout(m_salesmanHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    add(m_salesmanHolder);
    m_orderBy = textField(QStringLiteral("Order By (Party Rep)"), Text::OrderBy,
                          QStringLiteral("composer-order-by"));
    add(m_orderBy);
    m_agent = textField(QStringLiteral("Agent"), Text::Agent, QStringLiteral("composer-agent"));
    add(m_agent);
    m_transport = textField(QStringLiteral("Transport"), Text::Transport,
                            QStringLiteral("composer-transport"));
    add(m_transport);
    // The label "Optional" stands for no terms and is stored as empty text; any other label goes
    // into the form as it reads. It starts without options, which drawDetails supplies.
    m_paymentTerms = dropdown(QStringLiteral("Payment terms"), std::nullopt, {}, [state](const QString& label) {
        if (state) state->edit(Text::PaymentTerms, label == QLatin1String("Optional") ? QString() : label);
    });
    m_paymentTerms->setObjectName(QStringLiteral("composer-payment-terms"));
    add(m_paymentTerms);
    m_creditDays = textField(QStringLiteral("Credit days"), Text::CreditDays,
                             QStringLiteral("composer-credit-days"));
    // A hint for on-screen keyboards; it does not filter what is typed.
    m_creditDays->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    add(m_creditDays);
    m_gstin = textField(QStringLiteral("Party GST No."), Text::Gstin, QStringLiteral("composer-gstin"));
    add(m_gstin);
    m_address = textField(QStringLiteral("Delivery address / instructions"), Text::Address,
                          QStringLiteral("composer-address"));
    add(m_address);
    // An address reads better on two columns' width.
    m_address->setFixedWidth(2 * kFieldWidth + Space::l);

    // The agent and transport fields open the workspace's lists from a mark at their end.
    for (auto [field, list] : {std::pair{m_agent, &OrderComposerForm::agents},
                               std::pair{m_transport, &OrderComposerForm::transports}}) {
        // The name made here, such as "composer-agent-list", is how drawDetails finds the button
        // to show or hide it.
        auto* open = fieldListButton(field->label(), field);
        open->setObjectName(field->objectName() + QStringLiteral("-list"));
        field->frame()->setTrailing(open);
        // Made after the whole block, the button would be reached only after its last field.
        QWidget::setTabOrder(field->editor(), open);
        // The list is captured as a pointer to a member and read from the form at the click, so
        // the menu offers the names as they are then, not as they were when the panel was built.
        connect(open, &QToolButton::clicked, this, [this, state, field = field, list = list, open] {
            if (!state || !state->editable()) return;
            QMenu menu(open);
            for (const QString& name : state->form().*list) menu.addAction(name);
            const QAction* picked = menu.exec(open->mapToGlobal(QPoint(0, open->height())));
            // exec runs its own event loop, so the state has to be tested once more after it. A
            // menu closed without a choice gives null and leaves the field alone.
            if (!picked || !state) return;
            // Setting the text is enough: it fires textChanged outside a redraw, and the field's
            // own connection passes it to the state as an edit.
            field->setText(picked->text());
        });
    }

    // Dates, choices and text fields stand in rows of one height, so their outlines line up.
    const int rowHeight = m_number->sizeHint().height();
    for (QWidget* field : {static_cast<QWidget*>(m_orderDate), static_cast<QWidget*>(m_deliveryDate),
                           static_cast<QWidget*>(m_paymentTerms), m_salesmanHolder, static_cast<QWidget*>(m_agent),
                           static_cast<QWidget*>(m_transport)})
        field->setFixedHeight(rowHeight);

    m_defaultsRow = new QWidget(content);
    m_defaultsRow->setObjectName(QStringLiteral("composer-customer-defaults"));
    auto* defaults = new QHBoxLayout(m_defaultsRow);
    defaults->setContentsMargins(0, 0, 0, 0);
    defaults->setSpacing(Space::s);
    m_saveDefaults = new QCheckBox(m_defaultsRow);
    m_saveDefaults->setObjectName(QStringLiteral("composer-save-defaults"));
    // The tick set by drawDetails also fires toggled; the flag keeps it from coming back to the
    // state as the user's choice.
    connect(m_saveDefaults, &QCheckBox::toggled, this, [this, state](bool on) {
        if (!m_redrawing && state) state->setSaveCustomerDefaults(on);
    });
    defaults->addWidget(m_saveDefaults);
    auto* note = caption(QStringLiteral("Save transport / agent / GST / payment terms as defaults for this customer"),
                         m_defaultsRow);
    note->setWordWrap(true);
    defaults->addWidget(note, 1);

    column->addWidget(m_details);
    column->addWidget(m_defaultsRow);
    auto* panel = new Panel(content, {.padding = Space::l});
    panel->setObjectName(QStringLiteral("composer-customer-panel"));
    return panel;
}

// Builds the row anew on each redraw, since the buttons depend on the customer, the user's rights
// and the width. What had the keys is noted before the old buttons go and looked for again among
// the new ones.
void OrderComposer::drawCustomerRow()
{
    OrderComposerState& s = *m_state;
    auto* row = static_cast<WrapRow*>(m_customerRow->layout());
    // A button of the row that has the keys hands them to its new self.
    const QWidget* had = window()->focusWidget();
    // Kept as a name because the button itself is about to be removed. It is empty when the keys
    // are outside this row, and then no button is searched for below.
    const QString focusedName = had && m_customerRow->isAncestorOf(had) ? had->objectName() : QString();
    // Whether the focus ring was on the old button; it decides how the new one gets the focus.
    const bool ringed = had && FocusRing::shown() && FocusRing::shown()->target() == had;
    clearLayout(row);
    const bool editable = s.editable();

    auto* choose = named(outlinedButton(customerButtonText(s.form().customer)), QStringLiteral("composer-customer"),
                         primaryMark(ComposerMark::Person));
    // Without a chooser in the wiring the button still shows the customer but cannot be pressed.
    choose->setEnabled(editable && !s.busy() && m_wiring.chooseCustomer);
    connect(choose, &QPushButton::clicked, this, [this] { chooseCustomer(); });
    row->addWidget(choose);
    // Replaced on each redraw, so that startingFocus hands out the button now on screen.
    m_chooseCustomer = choose;

    if (editable && s.canCreateCustomer() && m_wiring.quickAddCustomer
        && s.quickAddOffered()) {
        auto* add = named(outlinedButton(QStringLiteral("New customer")), QStringLiteral("composer-new-customer"),
                          primaryMark(ComposerMark::PersonAdd));
        add->setEnabled(!s.busy());
        // Runs through runOnState, which starts the operation on this composer's state and does
        // not wait.
        connect(add, &QPushButton::clicked, this, [this] { runOnState(m_wiring.quickAddCustomer); });
        row->addWidget(add);
    }
    // History needs a customer. Where the wiring has no drawer, the button is still drawn, with
    // its text, but disabled.
    if (s.form().customer) {
        auto* history = tonalButton(historyButtonText(s.form().customerContext), QStringLiteral("composer-history"),
                                    shellIcon(QStringLiteral("history"), tone(Palette::primary)));
        history->setEnabled(bool(m_wiring.openCustomerHistoryDrawer));
        connect(history, &QPushButton::clicked, this, [this] { runOnState(m_wiring.openCustomerHistoryDrawer); });
        row->addWidget(history);
    }
    // Only narrow windows fold the details, so only they get the toggle; in wide ones drawDetails
    // shows them regardless.
    if (narrow()) {
        auto* toggle = named(textButton(s.showDetails() ? QStringLiteral("Hide details")
                                                      : QStringLiteral("Transport, Terms & Slip Info")),
                             QStringLiteral("composer-details-toggle"),
                             s.showDetails() ? primaryMark(ComposerMark::Collapse)
                                           : shellIcon(QStringLiteral("sliders"), tone(Palette::primary)));
        const QPointer<OrderComposerState> state(m_state.get());
        connect(toggle, &QPushButton::clicked, this, [state] {
            if (state) state->toggleDetails();
        });
        row->addWidget(toggle);
    }
    QWidget* refocus = nullptr;
    // Skipped when no button of the row had the keys. The old button may have no successor, for
    // example the toggle after the window grew wide; refocus then stays null.
    for (int i = 0; i < row->count() && !focusedName.isEmpty(); ++i)
        if (QWidget* widget = row->itemAt(i)->widget(); widget && widget->objectName() == focusedName) refocus = widget;
    // Loading held the choice back when the composer showed: the keys start there once it can be
    // made, unless typing began meanwhile.
    const auto* typed = qobject_cast<const QLineEdit*>(had);
    // Stays false unless startingFocus really gives the button, so that a later redraw does not
    // pull the keys back to the customer.
    bool starting = false;
    // Tried only when the keys are already inside a visible composer and not in a line edit with
    // typed text. On a new order that is still loading, the button is disabled and nothing is
    // handed out; the redraw that enables it moves the keys there.
    if (!refocus && isVisible() && had && isAncestorOf(had) && !(typed && typed->isModified()))
        starting = (refocus = startingFocus()) != nullptr;
    // A disabled widget cannot take the focus, so the keys are left where they are.
    if (refocus && refocus->isEnabled()) {
        // Shown now rather than after this turn, so that it can take the focus.
        refocus->show();
        // A button that wore the ring, and the starting one, get the focus as if by Tab; others
        // get a neutral reason, since no ring was there before.
        refocus->setFocus(ringed || starting ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

// Brings the lasting fields up to the form's values and picks the kind of salesman field. Values
// are set while m_redrawing is true, so text fields and the tick do not report them as edits.
void OrderComposer::drawDetails()
{
    OrderComposerState& s = *m_state;
    const bool editable = s.editable();
    // Wide windows show the details whatever the toggle says. The defaults row further down asks
    // isVisibleTo, which goes by this setting even before the composer is on screen, so this line
    // has to come first.
    m_details->setVisible(!narrow() || s.showDetails());

    syncField(m_number, s.form().numberCtrl, editable);
    m_orderDate->setValue(s.form().orderDate);
    m_orderDate->setEnabled(editable);
    m_deliveryDate->setValue(s.form().deliveryDate);
    m_deliveryDate->setEnabled(editable);
    syncField(m_reference, s.form().referenceCtrl, editable);
    syncField(m_orderBy, s.form().orderByCtrl, editable);
    syncField(m_agent, s.form().agentCtrl, editable);
    syncField(m_transport, s.form().transportCtrl, editable);
    syncField(m_gstin, s.form().gstinCtrl, editable);
    syncField(m_address, s.form().addressCtrl, editable);
    syncField(m_creditDays, s.form().creditDaysCtrl, editable);
    m_creditDays->setVisible(creditDaysShown(s));
    // An empty list would open an empty menu, so its button is hidden; the field can still be
    // typed in.
    for (InputField* field : {m_agent, m_transport})
        if (auto* open = field->findChild<QToolButton*>(field->objectName() + QStringLiteral("-list")))
            open->setVisible(!(field == m_agent ? s.form().agents : s.form().transports).isEmpty());

    // The choices are worked out from the current value too, so they may differ from one redraw to
    // the next.
    const QStringList terms = paymentTermsChoices(s.form().paymentTerms);
    QStringList labels;
    for (const QString& value : terms) labels << paymentTermsLabel(value);
    // An unchanged list is left in place rather than refilled on each redraw. The options come
    // before the value, which has to be found among them.
    if (m_paymentTerms->options() != labels) m_paymentTerms->setOptions(labels);
    m_paymentTerms->setValue(paymentTermsLabel(s.form().paymentTerms));
    m_paymentTerms->setEnabled(editable);

    // The salesman: a choice of the staff for the owner, else the name as a field.
    const bool choice = s.isOwner() && !s.form().staff.empty();
    QStringList names;
    std::optional<QString> chosen;
    // The names are kept in the order of the staff list; the dropdown's index is later used as an
    // index into that list. The current person is found by id, not by name.
    for (const Json& member : s.form().staff) {
        names << textAt(member, "name");
        if (s.form().salesmanId && textAt(member, "id") == *s.form().salesmanId) chosen = names.back();
    }
    // The widget is replaced only when its kind changes. At the first redraw both pointers are
    // null, so one of the two branches makes the first widget. The branch clears the holder and
    // nulls the other pointer, so that the removed widget is not used below.
    if (choice && !m_salesmanChoice) {
        clearLayout(m_salesmanHolder->layout());
        m_salesman = nullptr;
        const QPointer<OrderComposerState> state(m_state.get());
        m_salesmanChoice = dropdown(QStringLiteral("Salesman / Prepared By"), chosen, names, [this, state](const QString&) {
            if (!state || !m_salesmanChoice) return;
            // The index is passed on rather than the name, which tells two people of the same name
            // apart. An index below zero means nothing is chosen and is ignored.
            const int index = m_salesmanChoice->comboBox()->currentIndex();
            if (index >= 0) state->chooseSalesman(std::size_t(index));
        });
        m_salesmanChoice->setObjectName(QStringLiteral("composer-salesman-choice"));
        m_salesmanHolder->layout()->addWidget(m_salesmanChoice);
    } else if (!choice && !m_salesman) {
        clearLayout(m_salesmanHolder->layout());
        m_salesmanChoice = nullptr;
        // Read when saving; only the owner types another name.
        m_salesman = textField(QStringLiteral("Salesman / Prepared By"), Text::Salesman,
                               QStringLiteral("composer-salesman-name"));
        m_salesmanHolder->layout()->addWidget(m_salesman);
    }
    if (m_salesmanChoice) {
        if (m_salesmanChoice->options() != names) m_salesmanChoice->setOptions(names);
        // Without a matching staff member the optional is empty, and the dropdown shows no choice.
        m_salesmanChoice->setValue(chosen);
        m_salesmanChoice->setEnabled(editable);
    }
    // Others than the owner see the name but cannot change it.
    if (m_salesman) syncField(m_salesman, s.form().salesmanCtrl, editable && s.isOwner());

    // Part of the details: folded with them.
    m_defaultsRow->setVisible(m_details->isVisibleTo(m_details->parentWidget()) && s.form().customer
                              && s.canEditCustomer());
    // This may fire toggled; the connection ignores it during a redraw.
    m_saveDefaults->setChecked(s.form().saveCustomerDefaults);
    m_saveDefaults->setEnabled(editable);
}

// Closing panel --------------------------------------------------------------------------------

QWidget* OrderComposer::makeClosingPanel()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::ml);
    auto* rowHolder = new QWidget(content);
    auto* row = new WrapRow(Space::l, Space::lg, rowHolder);
    m_discount = textField(QStringLiteral("Discount %"), Text::Discount,
                           QStringLiteral("composer-discount"));
    // As with the credit days, a hint for on-screen keyboards and no check of the text.
    m_discount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_discount->setFixedWidth(kFieldWidth);
    row->addWidget(m_discount);
    const QPointer<OrderComposerState> state(m_state.get());
    // The dropdown deals in labels, the form in short values: "Detailed Variant List" is stored as
    // "detailed", anything else as "size_grid". drawClosing turns them back, so both places must
    // use the same label texts.
    m_layout = dropdown(QStringLiteral("Default print slip layout"), std::nullopt,
                        {QStringLiteral("Order Book Size-Grid"), QStringLiteral("Detailed Variant List")},
                        [state](const QString& label) {
                            if (!state) return;
                            state->edit(Text::PdfLayout, label == QLatin1String("Detailed Variant List")
                                                             ? QStringLiteral("detailed")
                                                             : QStringLiteral("size_grid"));
                        });
    m_layout->setObjectName(QStringLiteral("composer-slip-layout"));
    m_layout->setFixedWidth(kFieldWidth);
    // The discount field gives the height, so that the two outlines line up.
    m_layout->setFixedHeight(m_discount->sizeHint().height());
    row->addWidget(m_layout);
    m_notes = textField(QStringLiteral("Order notes / packing remarks"), Text::Notes,
                        QStringLiteral("composer-notes"), FieldHeight::TwoLines);
    row->addWidget(m_notes);
    m_terms = textField(QStringLiteral("Commercial terms"), Text::Terms, QStringLiteral("composer-terms"),
                        FieldHeight::TwoLines);
    row->addWidget(m_terms);
    column->addWidget(rowHolder);

    // The editor needs the service. Without one it is not made and m_customFields stays null,
    // which drawClosing and the callback allow for.
    if (SalesApi* api = m_state->setup().api) {
        QuarnCustomFieldsEditor::Options custom;
        custom.target = QStringLiteral("order_form");
        custom.values = m_state->form().customFields;
        // The values go to the state first, and the editor is given them back only when
        // editCustomFields answers true.
        custom.onChanged = [this, state](const Json& values) {
            if (state && state->editCustomFields(values) && m_customFields) m_customFields->setValues(values);
        };
        m_customFields = new QuarnCustomFieldsEditor(*api, std::move(custom), content);
        m_customFields->setObjectName(QStringLiteral("composer-custom-fields"));
        column->addWidget(m_customFields);
    }

    m_stockOverride = new QCheckBox(QStringLiteral("Override Stock-only block (owner / permitted approver)"), content);
    m_stockOverride->setObjectName(QStringLiteral("composer-stock-override"));
    dangerText(m_stockOverride);
    // Here too the flag separates the user's tick from the one drawClosing sets.
    connect(m_stockOverride, &QCheckBox::toggled, this, [this, state](bool on) {
        if (!m_redrawing && state) state->setOverrideStockBlock(on);
    });
    column->addWidget(m_stockOverride);

    m_closing = new Panel(content, {.padding = Space::l});
    m_closing->setObjectName(QStringLiteral("composer-closing-panel"));
    return m_closing;
}

void OrderComposer::drawClosing()
{
    OrderComposerState& s = *m_state;
    const bool editable = s.editable();
    syncField(m_discount, s.form().discountCtrl, editable);
    // Any stored value other than "detailed" shows as the size grid, in step with what the
    // dropdown stores.
    m_layout->setValue(s.form().pdfLayout == QLatin1String("detailed") ? QStringLiteral("Detailed Variant List")
                                                                : QStringLiteral("Order Book Size-Grid"));
    m_layout->setEnabled(editable);
    syncField(m_notes, s.form().notesCtrl, editable);
    syncField(m_terms, s.form().termsCtrl, editable);
    // Narrow windows give the two text boxes the whole width.
    const int boxWidth = narrow() ? std::max(kFieldWidth, m_body->width() - 4 * Space::l) : kWideNotesWidth;
    m_notes->setFixedWidth(boxWidth);
    m_terms->setFixedWidth(boxWidth);
    if (m_customFields) {
        m_customFields->setValues(s.form().customFields);
        // Stricter than the fields around it: these inputs are locked while the state is busy as
        // well.
        m_customFields->setInputsEnabled(editable && !s.busy());
    }
    // The box is hidden where it does not apply, yet its tick follows the form all the same, so it
    // is right when it appears.
    m_stockOverride->setVisible(stockOverrideShown(s));
    m_stockOverride->setChecked(s.form().overrideStockBlock);
    m_stockOverride->setEnabled(editable);
}

// Action bar -----------------------------------------------------------------------------------

QWidget* OrderComposer::makeActionBar()
{
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("composer-action-bar"));
    // Only the empty column is made here. drawActions fills it and sets its margins, which depend
    // on the width.
    m_actionColumn = new QVBoxLayout(m_actionBar);
    m_actionColumn->setSpacing(Space::s);
    return m_actionBar;
}

// Builds the whole bar anew on each redraw: an error line if there is one, then the summary and
// the buttons that fit the order's status and the user's rights.
void OrderComposer::drawActions()
{
    OrderComposerState& s = *m_state;
    clearLayout(m_actionColumn);
    const int margin = narrow() ? Space::sm : Space::l;
    m_actionColumn->setContentsMargins(margin, margin, margin, margin);

    // The error stands above the buttons and goes with the first redraw that finds the state
    // without one.
    if (s.error()) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("composer-error"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Space::s);
        row->addWidget(markLabel(composerIcon(ComposerMark::Error, tone(Palette::danger)), line));
        auto* text = bodyText(*s.error(), line);
        text->setObjectName(QStringLiteral("composer-error-text"));
        text->setWordWrap(true);
        setTextColor(text, tone(Palette::danger));
        row->addWidget(text, 1);
        m_actionColumn->addWidget(line);
    }

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::m);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(Space::hair);
    auto* counts = caption(composerSummaryText(s));
    counts->setObjectName(QStringLiteral("composer-summary"));
    counts->setWordWrap(false);
    summary->addWidget(counts);
    // The total is optional; without it the counts stand alone.
    if (const auto total = composerTotalText(s)) {
        auto* amount = new QLabel(*total);
        amount->setObjectName(QStringLiteral("composer-total"));
        styleLabel(amount, tone(Palette::primary), nabruFont(TextSize::subheading, Weight::heavy), 1.3);
        summary->addWidget(amount);
    }
    row->addLayout(summary);
    row->addStretch(1);

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("composer-buttons"));
    auto* wrap = new WrapRow(Space::sm, Space::s, buttons);
    const bool editable = s.editable();
    // The outer lambda borrows locals and is used only during this drawing. The handler it
    // connects lives as long as the button, so it owns its action by value, and it asks again at
    // the click whether the state is busy.
    const auto add = [&](QPushButton* button, std::function<void()> run) {
        button->setEnabled(!s.busy());
        connect(button, &QPushButton::clicked, this, [this, run = std::move(run)] {
            if (!m_state->busy()) run();
        });
        wrap->addWidget(button);
    };
    if (editable)
        add(named(outlinedButton(QStringLiteral("Save draft")), QStringLiteral("composer-save-draft")),
            [this] { save(QStringLiteral("Draft"), {}); });
    // Read from the order as saved, not from the fields being edited; an order not saved yet is
    // not pending.
    const bool pending = s.form().savedOrder && textAt(*s.form().savedOrder, "status") == QLatin1String("Pending approval");
    // An approver facing a pending order decides on it and gets no submit button. A user who
    // cannot approve falls through to the next branch and, if the order is editable, may submit it
    // again.
    if (pending && s.canApprove()) {
        auto* reject = named(outlinedButton(QStringLiteral("Reject")), QStringLiteral("composer-reject"));
        setButtonDanger(reject);
        // Goes straight to decision, not through save.
        add(reject, [this] { m_state->decision(QStringLiteral("reject")); });
        add(named(filledButton(QStringLiteral("Accept order")), QStringLiteral("composer-accept"),
                  composerIcon(ComposerMark::Tick, tone(Palette::onDark))),
            [this] { m_state->decision(QStringLiteral("accept")); });
    } else if (editable) {
        // An approver's save is its own approval: the button reads "Save & Accept" and the status
        // is "Accepted". Anyone else submits with the status "Pending approval". The WhatsApp
        // button saves with the same status, then shares and keeps the composer open.
        const bool approves = s.canApprove();
        const QString status = approves ? QStringLiteral("Accepted") : QStringLiteral("Pending approval");
        add(named(filledButton(approves ? QStringLiteral("Save & Accept") : QStringLiteral("Submit for Owner approval")),
                  QStringLiteral("composer-submit"),
                  composerIcon(approves ? ComposerMark::Tick : ComposerMark::Send, tone(Palette::onDark))),
            [this, status] { save(status, {}); });
        // Sharing on WhatsApp comes with order management's share.
        if (s.canWhatsApp() && s.sharesOrders())
            add(tonalButton(QStringLiteral("Save & WhatsApp"), QStringLiteral("composer-save-whatsapp"),
                            sectionMark(QStringLiteral("arrow-out"), tone(Palette::primary))),
                [this, status] { save(status, {.closeOnSave = false, .shareAfter = true}); });
    }
    row->addWidget(buttons, 0, Qt::AlignVCenter);
    m_actionColumn->addWidget(bar);
}

// The one way from the state to the screen. It skips a disposed state, and also a change signalled
// while a draw is under way, which would otherwise take down widgets that are just being built.
void OrderComposer::redraw()
{
    if (m_redrawing || m_state->disposed()) return;
    // Must cover all the draw steps and be cleared at the end: left set, it would stop further
    // redraws and make the text fields deaf to typing.
    m_redrawing = true;
    m_progress->setVisible(composerWorking(*m_state));
    drawHeaderActions();
    drawBanners();
    drawCustomerRow();
    drawDetails();
    drawClosing();
    drawActions();
    // Comes last because it puts the newly made buttons into the tab order, and they must exist by
    // then.
    placeDrawnStops();
    m_redrawing = false;
}

void OrderComposer::placeDrawnStops()
{
    // Drawn after the fields around them, they would come last: the header's actions follow Back,
    // the banners and the customer's buttons the header, the action bar the closing fields.
    QWidget* before = m_back;
    // Each widget is placed after the last stop of the one before it, so the three layouts form
    // one chain from Back onwards. Items that hold no widget, such as spacers, are passed over.
    for (const QLayout* layout : {static_cast<QLayout*>(m_headerActions), static_cast<QLayout*>(m_banners), m_customerRow->layout()})
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* widget = layout->itemAt(i)->widget()) before = placeStopsAfter(before, widget);
    // The salesman field may have been swapped since the panel was built, so its new widget is put
    // back at the holder's place among the details.
    if (m_salesmanHolder->layout()) placeInTabOrder(m_salesmanHolder, m_salesmanHolder->layout());
    placeInTabOrder(m_actionBar, m_actionColumn);
}
