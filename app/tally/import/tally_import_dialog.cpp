/*
 * Shows the whole catalogue import in one dialog: connecting the bridge, choosing a company,
 * reviewing a batch of articles and approving it. Clicks call methods of TallyImportDialogState,
 * which holds the data; its updated() signal leads back to rebuild(), which draws the sections
 * afresh from that state. The frame parts, the search field and the sync panel survive a redraw,
 * so they are moved out of the old sections first. When the state needs an answer from the user it
 * calls one of the ask hooks, each a coroutine that opens a dialog of its own. openTallyImport()
 * is the way in, and closeImport() the regular way out.
 */
#include "tally/import/tally_import_dialog.h"

#include "api/api_exception.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_search_field.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "tally/import/import_row_editor.h"
#include "tally/import/tally_import_state.h"
#include "tally/sync/tally_sync_panel.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarkSize = Size::mark;
constexpr int kSearchMark = 20;
constexpr int kCompanyChoiceWidth = 420;
constexpr int kRemoteWidth = 760;
// These texts are the filter values as well as the chip labels: chooseFilter() receives them and
// filter() is compared with them. "All articles" is also written out in reviewSections(), where it
// means that no filter is set.
constexpr auto kFilters = {"All articles", "Ready to import", "Needs review"};

// Yields a reference into `map` or to one shared empty object, never a copy. Nested lookups can
// thus be chained without checks, as long as the outer value stays alive.
const Json& objectAt(const Json& map, const char* key)
{
    static const Json empty = Json::object();
    if (!map.is_object()) return empty;
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : empty;
}

// A key that holds null counts as absent. Callers ask this first wherever a missing value needs
// its own wording, such as "Not provided".
bool present(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}

QString textAt(const Json& map, const char* key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(jsonText(*it));
}

// Missing and non-numeric counts read as 0, so the summary lines can be put together from an
// incomplete result.
qint64 countAt(const Json& map, const char* key)
{
    if (!map.is_object()) return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<qint64>() : 0;
}

QIcon arrowIcon(const QColor& color)
{
    return drawnIcon([](QPainter& painter) {
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawLine(QPointF(13, 6), QPointF(19, 12));
        painter.drawLine(QPointF(13, 18), QPointF(19, 12));
    }, color);
}

// The two states differ in shape as well as colour: a filled disc with a tick when ready, an empty
// ring otherwise.
QIcon statusIcon(bool ready)
{
    const QColor color = ready ? tone(Palette::primary) : tone(Palette::warning);
    return drawnIcon([ready, color](QPainter& painter) {
        if (ready) {
            painter.setBrush(color);
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            QPen tick(tone(Palette::onDark), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            painter.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        } else {
            painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        }
    }, color);
}

// Returns the label it was given, so that it can be wrapped around a constructor call inside
// addWidget().
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

QLabel* plainLine(const QString& text, QWidget* parent, int weight = Weight::regular)
{
    auto* label = wrapped(bodyText(text, parent));
    // The default weight keeps the style bodyText() gave the label; it is restyled only when a
    // caller asks for another weight.
    if (weight != Weight::regular) styleLabel(label, tone(Palette::text), nabruFont(kBodySize, weight), 1.45);
    return label;
}

QLabel* dangerLine(const QString& text, QWidget* parent)
{
    auto* label = wrapped(new QLabel(text, parent));
    styleLabel(label, tone(Palette::danger), nabruFont(TextSize::small, Weight::semibold), 1.35);
    return label;
}

// The tax of a row card: "not set (optional)" or the percentage with at least one decimal.
QString taxText(const Json& proposed)
{
    const auto tax = proposed.find("taxBps");
    const auto configured = proposed.find("taxConfigured");
    // Same rule as in the row editor: only an explicit false in taxConfigured hides a stored
    // number. A tax of 0 without that flag is a real value and shows as a percentage.
    const bool unset = configured != proposed.end() && configured->is_boolean() && !configured->get<bool>();
    if (tax == proposed.end() || !tax->is_number() || unset) return QStringLiteral("not set (optional)");
    const qint64 bps = tax->get<qint64>();
    QString text = hundredthsText(bps);
    // Two decimals trimmed to one when the second is 0: 12.00 → 12.0, 12.50 → 12.5.
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text + QLatin1Char('%');
}

// The one-line stock form of a Tally stock snapshot; its details stand in the tooltip.
QLabel* stockLine(const Json& stock, QWidget* parent)
{
    // A missing or unknown status falls through to "Stock not checked" in the muted colour, so a
    // new status does not pass for stock that is in hand.
    const QString status = textAt(stock, "status");
    QString text = QStringLiteral("Stock not checked");
    QColor color = tone(Palette::muted);
    if (status == QLatin1String("available")) {
        text = QStringLiteral("In stock · ") + textAt(stock, "available") + QLatin1Char(' ') + textAt(stock, "unit");
        color = tone(Palette::primary);
    } else if (status == QLatin1String("shortage")) {
        text = QStringLiteral("Short by ") + textAt(stock, "shortage") + QLatin1Char(' ') + textAt(stock, "unit");
        color = tone(Palette::warning);
    } else if (status == QLatin1String("out_of_stock")) {
        text = QStringLiteral("Out of stock");
        color = tone(Palette::danger);
    }
    // Without a unit the text would end in a space, which trimmed() removes.
    auto* label = new QLabel(text.trimmed(), parent);
    styleLabel(label, color, nabruFont(TextSize::small, Weight::semibold), 1.3);
    // The balance and the date are independent: either may be missing, and with neither the label
    // gets no tooltip at all.
    QStringList details;
    if (present(stock, "balance")) details << QStringLiteral("Tally closing balance: ") + textAt(stock, "balance");
    if (present(stock, "asOfDate")) details << QStringLiteral("As of ") + textAt(stock, "asOfDate");
    if (!details.isEmpty()) label->setToolTip(details.join(QLatin1Char('\n')));
    return label;
}

}  // namespace

TallyImportDialog::TallyImportDialog(SalesApi& api, QWidget* window)
    : DialogFrame(QStringLiteral("Nabru × Tally"), QStringLiteral("Connect your catalogue in a few simple steps."),
                  nullptr, nullptr, window),
      m_api(&api), m_state(new TallyImportDialogState(api, this))
{
    setObjectName(QStringLiteral("tally-import"));
    setPreferredWidth(kWidth);
    // Only its own close button ends it: an outside click or Escape would drop a batch under review.
    setBarrierDismissible(false);
    // Drops what the base frame connected from the button to this dialog. Left in place, it would
    // run beside closeImport() on each click.
    QObject::disconnect(closeButton(), nullptr, this, nullptr);
    connect(closeButton(), &QToolButton::clicked, this, &TallyImportDialog::closeImport);
    closeButton()->setObjectName(QStringLiteral("tally-import-close"));
    closeButton()->setToolTip(QStringLiteral("Close import"));
    // Keeps the dialog at a fixed share of the window's height, so it does not jump in size
    // between short and long steps. The frame's own parts are taken off, and max() guards against
    // a negative height in a very low window.
    if (QWidget* top = window ? window->window() : nullptr)
        bodyArea()->widget()->setMinimumHeight(std::max(0, int(top->height() * kHeightShare) - chromeHeight()));

    // Has to come before anything that can lead to rebuild(), which writes into the labels and
    // boxes created here without checking them.
    buildChrome();
    // The state knows no widgets. It gets its answers through these hooks, so they are all in
    // place before initState() runs.
    m_state->askDisconnect = [this]() {
        return confirm(QStringLiteral("Disconnect this Bridge?"),
                       QStringLiteral("This revokes the current connection. Existing catalogue records stay saved. A new "
                                      "Bridge needs a new connection code."),
                       QStringLiteral("Cancel"), QStringLiteral("Disconnect Bridge"));
    };
    m_state->askNextBatch = [this]() {
        return confirm(QStringLiteral("Continue to the next batch?"),
                       QStringLiteral("Unimported items in this batch will be skipped. You can read the catalogue again "
                                      "to review them later."),
                       QStringLiteral("Stay here"), QStringLiteral("Continue"));
    };
    m_state->askBatchTax = [this]() { return askBatchTax(); };
    // The editor is handed its own copy of the row, so a redraw or a new batch in the meantime
    // cannot change what it was opened on.
    m_state->askRowEdit = [this](Json row) { return ImportRowEditor::ask(this, std::move(row)); };
    m_state->askRemoteConnection = [this]() { return askRemoteConnection(); };
    // Connected before initState(), so that an update sent during the start is not missed.
    connect(m_state, &TallyImportDialogState::updated, this, &TallyImportDialog::rebuild);
    m_state->initState();
    {
        // Putting the stored query back is not typing: with signals on, setText() would reach
        // typeSearch() through textChanged.
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_state->query());
    }
    // Draws the first view in any case, whether or not initState() has sent an update.
    rebuild();
}

// Also covers a dialog destroyed without closeImport(). After an ordinary close dispose()
// therefore runs a second time and has to bear that. The state is a child of the dialog and is
// still alive here.
TallyImportDialog::~TallyImportDialog()
{
    m_state->dispose();
}

bool TallyImportDialog::canManage() const
{
    // Replacing or removing the bridge is the owner's until an access record says otherwise.
    return Rights(m_api.data(), m_api && m_api->isOwner()).holds(Right::tallyManage, Unloaded::owner);
}

int TallyImportDialog::cardWidth() const
{
    // Before there is a card to measure, the preferred width stands in, so the layout choice in
    // rebuild() has a sensible number.
    return card() ? card()->width() : kWidth;
}

void TallyImportDialog::closeImport()
{
    // Set first, since reject() is ignored until this flag is on.
    m_closing = true;
    m_state->dispose();
    // The result tells whether the catalogue was changed, not which button was pressed. changed()
    // is read after dispose(), so dispose() must leave that value alone.
    done(m_state->changed() ? QDialog::Accepted : QDialog::Rejected);
}

void TallyImportDialog::reject()
{
    // QDialog sends Escape and a window close request through reject(). Swallowing them here keeps
    // the dialog open until closeImport() has begun.
    if (m_closing) DialogFrame::reject();
}

void TallyImportDialog::resizeEvent(QResizeEvent* event)
{
    DialogFrame::resizeEvent(event);
    const bool wideStrip = width() >= kWideStrip;
    const bool wideBar = cardWidth() >= kWideBar;
    // A redraw is needed only when a width limit is crossed, not for each pixel of a drag.
    // rebuild() stores both flags anew, so the same size does not trigger it again.
    if (wideStrip != m_wideStrip || wideBar != m_wideBar) rebuild();
}

// Creates once what stays for the life of the dialog. Texts and visibility are left to rebuild(),
// which replaces only the sections widget inside m_body.
void TallyImportDialog::buildChrome()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tally-import-content"));
    auto* layout = column(content, Space::lg);

    auto* strip = new QWidget(content);
    strip->setObjectName(QStringLiteral("tally-import-strip"));
    auto* stripRow = line(strip, Space::s);
    m_stripMark = new QLabel(strip);
    stripRow->addWidget(m_stripMark, 0, Qt::AlignVCenter);
    m_stripText = new QLabel(strip);
    m_stripText->setObjectName(QStringLiteral("tally-import-bridge-state"));
    m_stripText->setWordWrap(true);
    styleLabel(m_stripText, tone(Palette::text), nabruFont(kBodySize, Weight::semibold), 1.35);
    stripRow->addWidget(m_stripText, 1);
    m_readOnly = new QLabel(QStringLiteral("Read-only access"), strip);
    m_readOnly->setObjectName(QStringLiteral("tally-import-read-only"));
    styleLabel(m_readOnly, tone(Palette::primary), nabruFont(TextSize::small, Weight::semibold), 1.3);
    stripRow->addWidget(m_readOnly, 0, Qt::AlignVCenter);
    layout->addWidget(strip);

    m_busyBlock = new QWidget(content);
    auto* busy = column(m_busyBlock, Space::xs);
    m_busyMark = new NabruProgress({}, m_busyBlock);
    busy->addWidget(m_busyMark, 0, Qt::AlignLeft);
    m_busyText = caption(QString(), m_busyBlock);
    m_busyText->setObjectName(QStringLiteral("tally-import-busy"));
    busy->addWidget(m_busyText);
    layout->addWidget(m_busyBlock);

    m_errorBox = new Panel(nullptr, {.padding = Space::m, .color = tone(Palette::paleRed)}, content);
    m_errorBox->setObjectName(QStringLiteral("tally-import-error-box"));
    m_error = new QLabel(m_errorBox);
    m_error->setObjectName(QStringLiteral("tally-import-error"));
    m_error->setWordWrap(true);
    // Lets the user mark and copy the message, for example to pass it on.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.4);
    m_errorBox->content()->addWidget(m_error);
    layout->addWidget(m_errorBox);

    // An empty slot that holds the current sections widget. The stretch after it takes the spare
    // height, so short content stays at the top.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body);
    layout->addStretch(1);
    bodyArea()->widget()->layout()->addWidget(content);

    // The search field outlives the redraws, so typing keeps its focus and cursor.
    const SearchField field = magnifierSearchField(QStringLiteral("Search articles"), shellIcon(QStringLiteral("search"), tone(Palette::muted)),
                                                   kSearchMark, nullptr);
    m_searchFrame = new QWidget;
    m_searchFrame->setObjectName(QStringLiteral("tally-import-search-box"));
    auto* searchRow = line(m_searchFrame, Space::xs);
    // The field was made without a parent; from here on the search frame owns it.
    field.frame->setParent(m_searchFrame);
    searchRow->addWidget(field.frame, 1);
    m_search = field.edit;
    m_search->setObjectName(QStringLiteral("tally-import-search"));
    m_search->setPlaceholderText(QStringLiteral("Search article name or code"));
    // Each edit goes to the state, including those made from code. Code that sets or clears the
    // text for its own reasons therefore blocks the signal first.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->typeSearch(text); });
    m_clearSearch = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), m_searchFrame);
    m_clearSearch->setObjectName(QStringLiteral("tally-import-clear-search"));
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        // Without the blocker, clear() would also call typeSearch() with an empty text, and one
        // click would be handled twice.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_state->clearSearch();
    });
    searchRow->addWidget(m_clearSearch, 0, Qt::AlignVCenter);
    // Parked on the dialog and hidden until reviewSections() places it in a panel.
    m_searchFrame->setParent(this);
    m_searchFrame->hide();
}

// Draws the complete view from the state and may run at any time, also from a click inside the
// sections it replaces. The order matters: first the lasting parts are updated, then the search
// field and the sync panel are rescued, and only then do the old sections go.
void TallyImportDialog::rebuild()
{
    const TallyImportDialogState& state = *m_state;
    const bool hasPreview = state.preview().has_value();
    // A commit result counts only together with a preview. This gives three views: setup without a
    // preview, review with one, and done once the commit has a result.
    const bool done = hasPreview && state.commitResult().has_value();
    // Stored before anything is built, because approvalBar() picks its layout from m_wideBar and
    // resizeEvent() compares against both.
    m_wideStrip = width() >= kWideStrip;
    m_wideBar = cardWidth() >= kWideBar;

    if (subtitleLabel())
        subtitleLabel()->setText(hasPreview ? QStringLiteral("Review your articles before they enter Nabru.")
                                            : QStringLiteral("Connect your catalogue in a few simple steps."));
    const bool ready = state.ready();
    m_stripMark->setPixmap(statusIcon(ready).pixmap(Size::navIcon + 3, Size::navIcon + 3));
    // Checked from the strongest state down: ready, then online without a usable company, then
    // offline.
    m_stripText->setText(ready          ? QStringLiteral("Bridge recently online · Tally reported connected")
                         : state.online() ? QStringLiteral("Bridge online · open your company in Tally")
                                          : QStringLiteral("Bridge offline · open Nabru Bridge on the Tally computer"));
    m_readOnly->setVisible(m_wideStrip);
    m_busyBlock->setVisible(state.busy());
    m_busyText->setText(state.busyText());
    m_errorBox->setVisible(!state.error().isEmpty());
    m_error->setText(state.error());

    // The search field leaves the old sections before they go.
    const bool searchFocused = m_search->hasFocus();
    const int cursor = m_search->cursorPosition();
    // Deleting a widget deletes its children. Moving the field to the dialog keeps it alive when
    // the old sections are deleted.
    m_searchFrame->setParent(this);
    m_searchFrame->hide();
    // Rescued for the same reason; automaticSection() takes it back or disposes of it.
    if (m_syncPanel) {
        m_syncPanel->hide();
        m_syncPanel->setParent(this);
    }
    if (m_sections) {
        m_body->removeWidget(m_sections);
        m_sections->hide();
        // Deleted later, not at once: the click that led here can come from a button inside these
        // sections, and that button must outlast its own signal.
        m_sections->deleteLater();
    }
    m_sections = new QWidget(bodyArea()->widget());
    m_sections->setObjectName(QStringLiteral("tally-import-sections"));
    auto* sections = column(m_sections, Space::lg);
    sections->addWidget(connectionSection(m_sections));
    // Matches this one reported version exactly. Any other, or none at all, shows no note.
    if (stringAt(objectAt(state.bridgeStatus(), "health"), "version", "-") == "0.3.0") {
        auto* note = wrapped(caption(QStringLiteral("Price-list update available: download the latest Nabru Bridge, close the old "
                                                    "bridge, and open the updated copy. Then read a fresh catalogue batch to "
                                                    "include Mrp rates."),
                                     m_sections));
        note->setObjectName(QStringLiteral("tally-import-price-list-note"));
        sections->addWidget(note);
    }
    if (!hasPreview) sections->addWidget(setupSteps(m_sections));
    // This section and the next return null when they have nothing to show, and then leave no gap
    // in the column.
    if (QWidget* automatic = automaticSection(m_sections)) sections->addWidget(automatic);
    if (QWidget* photos = photosSection(m_sections)) sections->addWidget(photos);
    // The review rows and the result never stand together: once the batch is committed, its rows
    // are replaced by the summary.
    if (done) sections->addWidget(doneSection(m_sections));
    else if (hasPreview) reviewSections(sections, m_sections);
    m_body->addWidget(m_sections);
    if (searchFocused && m_searchFrame->isVisible()) {
        m_search->setFocus();
        m_search->setCursorPosition(cursor);
    }
    // The approval bar belongs to an open review only; in the other views the dialog has no action
    // row.
    setActions(hasPreview && !done ? approvalBar() : nullptr);
}

namespace {

// A white panel: the heading "<mark>  /  <TITLE>", the subtitle, then the content.
Panel* section(const QString& mark, const QString& title, const QString& subtitle, QWidget* parent,
               const QString& name)
{
    auto* panel = new Panel(nullptr, {}, parent);
    panel->setObjectName(name);
    QVBoxLayout* content = panel->content();
    content->setSpacing(Space::s);
    // The mark is kept as written and only the title is put in capitals: "01" and "Get Nabru
    // Bridge" give "01  /  GET NABRU BRIDGE".
    auto* heading = new QLabel(mark + QStringLiteral("  /  ") + title.toUpper(), panel);
    styleLabel(heading, tone(Palette::primary), nabruFont(TextSize::label, Weight::bold, 1.2), 1.3);
    content->addWidget(heading);
    auto* sub = wrapped(new QLabel(subtitle, panel));
    styleLabel(sub, tone(Palette::text), nabruFont(TextSize::lead), 1.4);
    content->addWidget(sub);
    content->addSpacing(Space::xs);
    return panel;
}

// Takes over the buttons: each gets the new holder as its parent, so callers may create them
// without one. The row wraps onto further lines when the width runs out.
QWidget* buttonRow(const QList<QWidget*>& buttons, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new WrapRow(Space::s, Space::s, holder);
    for (QWidget* button : buttons) {
        button->setParent(holder);
        row->addWidget(button);
    }
    return holder;
}

}  // namespace

// Shown in all views, also during review and after an import, so the connection can be renewed
// without leaving the batch.
QWidget* TallyImportDialog::connectionSection(QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    Panel* panel = section(QStringLiteral("Connection"), QStringLiteral("Manage Bridge"),
                           QStringLiteral("Only the owner can disconnect or replace the Bridge for this business."), parent,
                           QStringLiteral("tally-import-connection"));
    QVBoxLayout* content = panel->content();
    const Json& health = objectAt(state.bridgeStatus(), "health");
    // Only a version the bridge has reported is shown; there is no line with an empty value.
    if (present(health, "version")) {
        auto* version = plainLine(QStringLiteral("Bridge version: ") + textAt(health, "version"), panel);
        version->setObjectName(QStringLiteral("tally-import-version"));
        content->addWidget(version);
    }
    content->addWidget(wrapped(caption(QStringLiteral("Status reflects recent contact. It can take up to a minute to show that "
                                                      "Bridge has closed."),
                                       panel)));
    QList<QWidget*> buttons;
    const auto makeAction = [this](const QString& label, const QString& name, bool primary, auto&& onClick) {
        QPushButton* button = primary ? filledButton(label) : outlinedButton(label);
        button->setObjectName(name);
        button->setIcon(arrowIcon(primary ? tone(Palette::onDark) : tone(Palette::primary)));
        button->setIconSize(QSize(kMarkSize, kMarkSize));
        // Fixed at the moment of drawing. It stays right because a change of the busy state is
        // expected to arrive as an update, which draws new buttons.
        button->setEnabled(!m_state->busy());
        connect(button, &QPushButton::clicked, this, onClick);
        return button;
    };
    // Someone without the right does not see these actions at all, while refreshing the status
    // remains open to everyone.
    if (canManage()) {
        buttons << makeAction(state.paired() ? QStringLiteral("Connect a different Bridge") : QStringLiteral("Create connection code"),
                              QStringLiteral("tally-import-connection-code"), false, [this] { m_state->connectionCode(); });
        // There is something to disconnect only when a bridge is paired. The same test words the
        // button above as a replacement or as a first connection.
        if (state.paired())
            buttons << makeAction(QStringLiteral("Disconnect Bridge"), QStringLiteral("tally-import-disconnect"), false,
                                  [this] { m_state->disconnectBridge(); });
    }
    buttons << makeAction(QStringLiteral("Refresh connection"), QStringLiteral("tally-import-refresh"), false,
                          [this] { m_state->refreshStatus(); });
    content->addWidget(buttonRow(buttons, panel));
    // Appears once the state reports the code as copied, and goes with the redraw after that flag
    // is cleared.
    if (state.codeCopied()) {
        auto* copied = wrapped(caption(QStringLiteral("Code copied. Paste it into the replacement Bridge within 10 minutes. The old "
                                                      "connection is revoked when the new Bridge connects."),
                                       panel));
        copied->setObjectName(QStringLiteral("tally-import-code-copied"));
        content->addWidget(copied);
    }
    return panel;
}

// Steps 01 and 02 stand only until the bridge is ready; step 03 is always there and either offers
// the company choice or says what it is waiting for.
QWidget* TallyImportDialog::setupSteps(QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    const bool busy = state.busy();
    // A client that is gone counts as not online, so the wording falls back to the local case.
    const bool onlineService = m_api && m_api->online();
    auto* holder = new QWidget(parent);
    auto* steps = column(holder, Space::lg);
    // Takes the handler as it comes and connects it with the dialog as context, so it can no
    // longer be called once the dialog is destroyed.
    const auto action = [this, busy](const QString& label, const QString& name, bool primary, auto&& onClick) {
        QPushButton* button = primary ? filledButton(label) : outlinedButton(label);
        button->setObjectName(name);
        button->setIcon(arrowIcon(primary ? tone(Palette::onDark) : tone(Palette::primary)));
        button->setIconSize(QSize(kMarkSize, kMarkSize));
        button->setEnabled(!busy);
        connect(button, &QPushButton::clicked, this, onClick);
        return button;
    };

    if (!state.ready()) {
        Panel* get = section(QStringLiteral("01"), QStringLiteral("Get Nabru Bridge"),
                             QStringLiteral("Download the companion and open it on the computer that runs Tally."), holder,
                             QStringLiteral("tally-import-step-get"));
        QList<QWidget*> buttons{action(QStringLiteral("Download bridge for Windows"), QStringLiteral("tally-import-download"), true,
                                       [this] { m_state->download(); })};
        const std::optional<QString> path = state.downloadPath();
        // Known only after a download; until then neither the button nor the line with the saved
        // path is drawn.
        if (path)
            buttons << action(QStringLiteral("Show downloaded ZIP"), QStringLiteral("tally-import-show-zip"), false, [path] {
                // Opens the folder with the ZIP selected. Explorer expects backslashes, hence the
                // native separators, and a detached process does not hang on this program.
                QProcess::startDetached(QStringLiteral("explorer.exe"),
                                        {QStringLiteral("/select,"), QDir::toNativeSeparators(*path)});
            });
        get->content()->addWidget(buttonRow(buttons, get));
        if (path) {
            auto* saved = plainLine(QStringLiteral("Saved: ") + *path, get);
            saved->setObjectName(QStringLiteral("tally-import-saved"));
            saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
            get->content()->addWidget(saved);
            get->content()->addWidget(wrapped(caption(QStringLiteral("Extract the ZIP, then open NabruBridge.exe inside it."), get)));
        }
        // This compares the address with that of the public service, whereas the test further down
        // asks whether the client is online. The two are separate questions and choose separate
        // texts.
        const bool shared = m_api && m_api->address() == SalesApi::onlineServiceAddress();
        get->content()->addWidget(wrapped(caption(
            shared ? QStringLiteral("Shared workspace: use this code in Bridge on the Tally computer. Both devices need internet; "
                                    "Nabru can be closed on other computers.")
                   : QStringLiteral("This computer’s local workspace: Bridge must run here too. For Bridge on another computer, "
                                    "copy your workspace online in Settings, then choose Shared business on the sign-in screen."),
            get)));
        // A bridge on another computer cannot reach a local workspace, so the way to move online
        // is offered before the code that works on this computer only.
        if (!onlineService) {
            QPushButton* remote = action(QStringLiteral("Connect Bridge on another computer"), QStringLiteral("tally-import-remote"),
                                         true, [this] { m_state->remoteConnection(); });
            // Takes off the arrow that action() puts on each button.
            remote->setIcon({});
            get->content()->addWidget(buttonRow({remote}, get));
            get->content()->addWidget(wrapped(caption(QStringLiteral("The local-only code below works on this computer only. It "
                                                                     "cannot connect another PC."),
                                                      get)));
        }
        steps->addWidget(get);

        // From here to the end of the block this name hides QObject::connect(). The buttons still
        // work because action() was defined outside the block; a direct connect() call in here
        // would not compile.
        Panel* connect = section(QStringLiteral("02"), QStringLiteral("Connect once"),
                                 QStringLiteral("Create a code here, paste it into Nabru Bridge, then choose your Tally company "
                                                "and click Start bridge."),
                                 holder, QStringLiteral("tally-import-step-connect"));
        // The label says how far the code reaches: for an online workspace from any computer,
        // otherwise from this one only.
        connect->content()->addWidget(buttonRow(
            {action(onlineService ? QStringLiteral("Create online connection code") : QStringLiteral("Create code for this computer only"),
                    QStringLiteral("tally-import-step-code"), true, [this] { m_state->connectionCode(); })},
            connect));
        if (state.codeCopied())
            connect->content()->addWidget(plainLine(QStringLiteral("Code copied. Paste it into Nabru Bridge within 10 minutes."),
                                                    connect, Weight::semibold));
        connect->content()->addWidget(wrapped(caption(QStringLiteral("A new connection replaces the previous bridge only after the "
                                                                     "code is used. Keep the code private."),
                                                      connect)));
        steps->addWidget(connect);
    }

    Panel* choose = section(QStringLiteral("03"), QStringLiteral("Choose and read"),
                            QStringLiteral("Your bridge reads the selected company. Nothing is imported until you approve it."),
                            holder, QStringLiteral("tally-import-step-read"));
    QVBoxLayout* content = choose->content();
    // Companies can be read only through a ready bridge, so until then a waiting note takes the
    // place of the buttons.
    if (state.ready()) {
        content->addWidget(buttonRow(
            {action(QStringLiteral("Find companies"), QStringLiteral("tally-import-find"), state.companies().empty(),
                    [this] { m_state->readCompanies(); }),
             action(QStringLiteral("Download bridge for Windows"), QStringLiteral("tally-import-download-again"), false,
                    [this] { m_state->download(); })},
            choose));
    } else {
        auto* waiting = wrapped(caption(QStringLiteral("Waiting for Nabru Bridge… This screen updates automatically."), choose));
        waiting->setObjectName(QStringLiteral("tally-import-waiting"));
        content->addWidget(waiting);
    }
    // Independent of the ready test above: a list that was read earlier stays usable in the view
    // when the bridge drops out.
    if (!state.companies().empty()) {
        QStringList names;
        for (const Json& company : state.companies()) names << textAt(company, "name");
        // The dropdown hands back the chosen name, not a position, and chooseCompany() works from
        // that name alone.
        Dropdown* company = dropdown(QStringLiteral("Tally company"), state.companyName(), names,
                                     [this](const QString& name) { m_state->chooseCompany(name); }, choose);
        company->setObjectName(QStringLiteral("tally-import-company"));
        company->setEnabled(!busy);
        company->setMaximumWidth(kCompanyChoiceWidth);
        content->addWidget(company);
        content->addWidget(plainLine(state.photosReady() ? QStringLiteral("Photo folder connected. Manual photos are preserved.")
                                                         : QStringLiteral("To include photos, choose your photo folder in Nabru Bridge."),
                                     choose));
        auto* photos = new QCheckBox(QStringLiteral("Include photos with this manual batch"), choose);
        photos->setObjectName(QStringLiteral("tally-import-include-photos"));
        // Set before the signal is connected, so that drawing the stored value does not count as a
        // change by the user.
        photos->setChecked(state.includePhotos());
        photos->setEnabled(!busy);
        connect(photos, &QCheckBox::toggled, this, [this](bool on) { m_state->setIncludePhotos(on); });
        content->addWidget(photos);
        content->addWidget(buttonRow({action(QStringLiteral("Read catalogue"), QStringLiteral("tally-import-read"), true,
                                             [this] { m_state->readCatalogue(0); })},
                                     choose));
    }
    steps->addWidget(choose);
    return holder;
}

// Returns null without a chosen company. Otherwise it places the one sync panel, which rebuild()
// has parked on the dialog, into a newly drawn section.
QWidget* TallyImportDialog::automaticSection(QWidget* parent)
{
    const std::optional<Json> company = m_state->chosenCompany();
    if (!company || !m_api) {
        // The panel belongs to a company that is no longer chosen. Clearing the name as well makes
        // sure the next choice starts with a new panel.
        if (m_syncPanel) m_syncPanel->deleteLater();
        m_syncCompany.clear();
        return nullptr;
    }
    Panel* panel = section(QStringLiteral("Automatic"), QStringLiteral("Full import and scheduled updates"),
                           QStringLiteral("One action; the bridge handles the batches."), parent,
                           QStringLiteral("tally-import-automatic"));
    // The same company keeps its panel, with its poll and run, across redraws; another gets a fresh one.
    const QString name = *m_state->companyName();
    // Switching from company A to B replaces the panel; a redraw with A still chosen finds the
    // same name and keeps it.
    if (!m_syncPanel || m_syncCompany != name) {
        if (m_syncPanel) m_syncPanel->deleteLater();
        m_syncCompany = name;
        m_syncPanel = new TallySyncPanel(*m_api, textAt(*company, "guid"), name, panel);
        m_syncPanel->setObjectName(QStringLiteral("tally-import-sync-panel"));
    }
    // A panel kept from the last redraw still has the dialog as its parent and has to move into
    // the new section.
    m_syncPanel->setParent(panel);
    panel->content()->addWidget(m_syncPanel);
    // Needed because rebuild() hid the panel, and a widget hidden on purpose is not shown again by
    // being put into a layout.
    m_syncPanel->show();
    return panel;
}

QWidget* TallyImportDialog::photosSection(QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    // Nothing is drawn before the first photo run. During a run the section appears even without
    // totals, so that the stop button can be reached.
    if (state.photoTotals().empty() && !state.syncingPhotos()) return nullptr;
    Panel* panel = section(QStringLiteral("Batch photos"), QStringLiteral("Manual batch photo results"),
                           QStringLiteral("Use attachment paths from Stock Item → Attach Documents."), parent,
                           QStringLiteral("tally-import-photos"));
    QVBoxLayout* content = panel->content();
    content->addWidget(plainLine(state.photosReady()
                                     ? QStringLiteral("Photo folder connected. Existing manual photos are kept. Prices and "
                                                      "classifications stay unchanged.")
                                     : QStringLiteral("Download the latest Bridge and choose your photo folder there (for example "
                                                      "Stockitem in Google Drive). Keep Google Drive signed in on the Tally computer."),
                                 panel));
    if (state.syncingPhotos()) {
        QPushButton* stop = textButton(QStringLiteral("Stop after current batch"), panel);
        stop->setObjectName(QStringLiteral("tally-import-stop-photos"));
        // Once a stop has been asked for, asking again would change nothing, so the button is
        // greyed until the run ends.
        stop->setEnabled(!state.stopPhotos());
        connect(stop, &QPushButton::clicked, this, [this] { m_state->stopAfterCurrentBatch(); });
        content->addWidget(stop, 0, Qt::AlignLeft);
    }
    const Json& totals = state.photoTotals();
    // Totals can still be empty while the first batch is under way; a line of four zeros would
    // look like a result.
    if (!totals.empty()) {
        auto* sums = plainLine(QStringLiteral("%1 added · %2 updated · %3 unchanged · %4 skipped")
                                   .arg(countAt(totals, "added"))
                                   .arg(countAt(totals, "updated"))
                                   .arg(countAt(totals, "unchanged"))
                                   .arg(countAt(totals, "skipped")),
                               panel, Weight::semibold);
        sums->setObjectName(QStringLiteral("tally-import-photo-totals"));
        content->addWidget(sums);
    }
    if (state.stopPhotos())
        content->addWidget(wrapped(caption(QStringLiteral("Stopped. Use Photos only in the main sync section to finish updating photos."), panel)));
    const std::vector<Json>& issues = state.photoIssues();
    // Only the first kPhotoIssuesShown are listed, as each one becomes a label of its own; the
    // remainder is given as a number below.
    const int shown = std::min<int>(int(issues.size()), kPhotoIssuesShown);
    for (int i = 0; i < shown; ++i) {
        const Json& item = issues[std::size_t(i)];
        // An entry without a name still gets its line, under the general word "Article".
        const QString name = present(item, "name") ? textAt(item, "name") : QStringLiteral("Article");
        // The key is tested first because reading a missing key from a const object with [] is not
        // allowed. Without a status, a null value goes to photoIssueLabel().
        const Json status = item.is_object() && item.contains("status") ? item["status"] : Json();
        auto* issue = wrapped(caption(name + QStringLiteral(": ") + TallyImportDialogState::photoIssueLabel(status), panel));
        issue->setObjectName(QStringLiteral("tally-import-photo-issue"));
        content->addWidget(issue);
    }
    // The difference is what the list left out: five entries above the limit read as "5 more
    // skipped articles".
    if (int(issues.size()) > kPhotoIssuesShown) {
        auto* more = wrapped(caption(QString::number(int(issues.size()) - kPhotoIssuesShown)
                                         + QStringLiteral(" more skipped articles. Fix the photo folder or Drive connection and run "
                                                          "sync again."),
                                     panel));
        more->setObjectName(QStringLiteral("tally-import-photo-more"));
        content->addWidget(more);
    }
    return panel;
}

// May be called only when a commit result exists, since it is read without a test; rebuild() sees
// to that.
QWidget* TallyImportDialog::doneSection(QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    const Json& result = *state.commitResult();
    Panel* panel = section(QStringLiteral("Done"), QStringLiteral("Import saved"),
                           QStringLiteral("%1 new · %2 updated · %3 unchanged")
                               .arg(countAt(result, "imported"))
                               .arg(countAt(result, "updated"))
                               .arg(countAt(result, "unchanged")),
                           parent, QStringLiteral("tally-import-done"));
    QVBoxLayout* content = panel->content();
    content->addWidget(plainLine(QStringLiteral("Your catalogue refreshes when you close this window. Existing quotations retain "
                                                "their original values."),
                                 panel));
    // The last batch ends with a plain line; any other offers the next one right here, so the user
    // need not go back through the setup steps.
    if (!state.hasNextBatch()) {
        auto* last = plainLine(QStringLiteral("Final batch reached. Only approved items were imported."), panel);
        last->setObjectName(QStringLiteral("tally-import-final"));
        content->addWidget(last);
    } else {
        QPushButton* next = filledButton(QStringLiteral("Read next batch"), panel);
        next->setObjectName(QStringLiteral("tally-import-next-batch"));
        next->setIcon(arrowIcon(tone(Palette::onDark)));
        next->setIconSize(QSize(kMarkSize, kMarkSize));
        next->setEnabled(!state.busy());
        connect(next, &QPushButton::clicked, this, [this] { m_state->nextBatch(); });
        content->addWidget(next, 0, Qt::AlignLeft);
    }
    return panel;
}

// Adds the heading panel, then one card for each row of the current page and, if needed, the pager
// straight into the column it is given. The approval bar is not part of it; rebuild() sets that
// separately.
void TallyImportDialog::reviewSections(QVBoxLayout* into, QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    const bool busy = state.busy();
    // `rows` is the whole batch and `visible` what search and filter leave of it. The heading
    // counts from the batch, so its article count does not change while the user types.
    const std::vector<Json> rows = state.rows();
    const std::vector<Json> visible = state.visibleRows();
    Panel* panel = section(QStringLiteral("Review"), state.companyName().value_or(QStringLiteral("Your catalogue")),
                           QStringLiteral("%1 · %2 need review · %3 selected")
                               .arg(counted(qint64(rows.size()), QStringLiteral("article")))
                               .arg(state.needsReviewCount())
                               .arg(state.selected().size()),
                           parent, QStringLiteral("tally-import-review"));
    QVBoxLayout* content = panel->content();
    content->addWidget(wrapped(caption(QStringLiteral("Prices exclude GST. Standard selling rates are used first, then the effective "
                                                      "Mrp price list. Tax is optional; leave it unset to import without adding GST. "
                                                      "AI adds GST only with owner consent in Sales agent settings."),
                                       panel)));
    QList<QWidget*> buttons;
    // Captures by reference, which is fine for a helper used only inside this call. The handlers
    // passed to it run later and therefore capture nothing but `this`.
    const auto add = [&](const QString& label, const QString& name, auto&& onClick) {
        QPushButton* button = outlinedButton(label);
        button->setObjectName(name);
        button->setIcon(arrowIcon(tone(Palette::primary)));
        button->setIconSize(QSize(kMarkSize, kMarkSize));
        button->setEnabled(!busy);
        connect(button, &QPushButton::clicked, this, onClick);
        buttons << button;
    };
    add(QStringLiteral("Set missing tax for this batch"), QStringLiteral("tally-import-batch-tax"), [this] { m_state->batchTax(); });
    // Offered only while the preview still has to be validated; until then the ticks and the
    // approve button are locked too.
    if (state.needsValidation())
        add(QStringLiteral("Retry validation"), QStringLiteral("tally-import-retry-validation"), [this] { m_state->refreshPreview(); });
    if (state.hasNextBatch())
        add(QStringLiteral("Read next batch"), QStringLiteral("tally-import-review-next"), [this] { m_state->nextBatch(); });
    content->addWidget(buttonRow(buttons, panel));

    // Decided at each redraw, so the clear button comes and goes with the text in the field.
    m_clearSearch->setVisible(!state.query().isEmpty());
    content->addWidget(m_searchFrame);
    // rebuild() hid the frame explicitly, and adding it to a layout does not undo that.
    m_searchFrame->show();
    QList<QWidget*> chips;
    for (const char* filter : kFilters) {
        const QString text = QString::fromLatin1(filter);
        QPushButton* chip = chipButton(text);
        // "Needs review" gives the name "tally-import-filter-needs-review", so a changed label
        // changes the object name as well.
        chip->setObjectName(QStringLiteral("tally-import-filter-") + text.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        chip->setChecked(state.filter() == text);
        // clicked comes from the user only; setChecked() above does not send it, so marking the
        // current filter does not choose it again.
        connect(chip, &QPushButton::clicked, this, [this, text] { m_state->chooseFilter(text); });
        chips << chip;
    }
    // Either a search text or a filter other than the neutral one is enough to bring up the chip
    // that resets both.
    if (!state.query().isEmpty() || state.filter() != QLatin1String("All articles")) {
        QPushButton* clear = chipButton(QStringLiteral("Clear filters"));
        // Chips normally stay pressed to show a choice. This one is a plain action, so it must not
        // keep a checked state.
        clear->setCheckable(false);
        clear->setObjectName(QStringLiteral("tally-import-clear-filters"));
        connect(clear, &QPushButton::clicked, this, [this] {
            // The field is emptied silently, and clearFilters() then resets query and filter in
            // one step, not in two with a half-cleared view between them.
            const QSignalBlocker quiet(m_search);
            m_search->clear();
            m_state->clearFilters();
        });
        chips << clear;
    }
    content->addWidget(buttonRow(chips, panel));
    into->addWidget(panel);

    // Leaves before the paging below, so an empty view has neither cards nor a pager.
    if (visible.empty()) {
        auto* none = plainLine(QStringLiteral("No articles match this view."), parent);
        none->setObjectName(QStringLiteral("tally-import-no-rows"));
        into->addWidget(none);
        return;
    }
    // Pages count from 0: page 0 begins at row 0 and page 2 at twice kPageSize. The upper end is
    // capped by the number of visible rows, so a last page that is not full stops in time.
    const int first = state.page() * TallyImportDialogState::kPageSize;
    const int last = std::min<int>(int(visible.size()), first + TallyImportDialogState::kPageSize);
    for (int i = first; i < last; ++i) into->addWidget(rowCard(visible[std::size_t(i)], parent));
    // Exactly kPageSize rows still fit on one page and need no pager.
    if (int(visible.size()) > TallyImportDialogState::kPageSize) {
        auto* pager = new QWidget(parent);
        pager->setObjectName(QStringLiteral("tally-import-pager"));
        auto* row = line(pager, Space::m);
        QPushButton* previous = outlinedButton(QStringLiteral("‹ Previous articles"), pager);
        previous->setObjectName(QStringLiteral("tally-import-previous"));
        previous->setEnabled(state.page() > 0);
        connect(previous, &QPushButton::clicked, this, [this] { m_state->previousPage(); });
        // Shown counting from 1, although the state counts from 0.
        auto* text = caption(QStringLiteral("Page %1 of %2").arg(state.page() + 1).arg(state.pageCount()), pager);
        text->setObjectName(QStringLiteral("tally-import-page"));
        QPushButton* next = outlinedButton(QStringLiteral("Next articles ›"), pager);
        next->setObjectName(QStringLiteral("tally-import-next"));
        // Enabled only if a row lies beyond this page. With exactly two full pages, the second
        // page ends at the last row and the button is off.
        next->setEnabled((state.page() + 1) * TallyImportDialogState::kPageSize < int(visible.size()));
        connect(next, &QPushButton::clicked, this, [this] { m_state->nextPage(); });
        row->addWidget(previous);
        row->addStretch(1);
        row->addWidget(text);
        row->addStretch(1);
        row->addWidget(next);
        into->addWidget(pager);
    }
}

// Builds the card from the row alone, apart from the tick and the locks, which come from the
// state. Missing values are named in words, so the user sees what has to be filled in before the
// article can be imported.
QWidget* TallyImportDialog::rowCard(const Json& row, QWidget* parent)
{
    const TallyImportDialogState& state = *m_state;
    // Ticks are kept by this id, not by position, so they survive searching, filtering and paging.
    const QString guid = textAt(row, "guid");
    const Json& proposed = objectAt(row, "proposed");
    const Json& source = objectAt(row, "source");
    const bool issues = TallyImportDialogState::rowHasIssues(row);
    auto* card = new Panel(nullptr, {.padding = Space::lg}, parent);
    card->setObjectName(QStringLiteral("tally-import-row"));
    // All cards share one object name; the property tells them apart.
    card->setProperty("guid", guid);
    auto* top = new QHBoxLayout;
    top->setSpacing(Space::m);
    auto* tick = new QCheckBox(card);
    tick->setObjectName(QStringLiteral("tally-import-tick"));
    // Set before the connection below, so that a redraw does not report the tick as a new one.
    tick->setChecked(state.selected().contains(guid));
    // A row can be ticked only when nothing is running, the batch is validated and the row itself
    // has no issues.
    tick->setEnabled(!state.busy() && !state.needsValidation() && !issues);
    tick->setAccessibleName(QStringLiteral("Import ") + textAt(proposed, "name"));
    // The id is copied into the handler: `row` refers into a list that ends with reviewSections(),
    // while the card lives on.
    connect(tick, &QCheckBox::toggled, this, [this, guid](bool on) { m_state->tick(guid, on); });
    top->addWidget(tick, 0, Qt::AlignTop);

    auto* details = new QVBoxLayout;
    details->setSpacing(Space::xxs);
    auto* name = wrapped(new QLabel(textAt(proposed, "name"), card));
    styleLabel(name, tone(Palette::text), nabruFont(TextSize::cardTitle, Weight::semibold), 1.3);
    details->addWidget(name);
    details->addWidget(caption(textAt(proposed, "sku") + QStringLiteral(" · ") + textAt(row, "action"), card));
    // For the details that are always listed. Colour and description are instead left out
    // altogether when they are missing.
    const auto orNot = [&proposed](const char* key) {
        return present(proposed, key) ? textAt(proposed, key) : QStringLiteral("Not provided");
    };
    details->addWidget(caption(QStringLiteral("Size: ") + orNot("sizes"), card));
    if (present(proposed, "colors")) details->addWidget(plainLine(QStringLiteral("Colour: ") + textAt(proposed, "colors"), card));
    details->addWidget(plainLine(QStringLiteral("Pieces per box: ") + orNot("packingQuantity"), card));
    details->addWidget(caption(QStringLiteral("Set of: ") + orNot("setOf"), card));
    if (present(proposed, "description"))
        details->addWidget(plainLine(QStringLiteral("Description: ") + textAt(proposed, "description"), card));
    details->addWidget(stockLine(objectAt(source, "stock"), card));
    // present() comes first for the wording and also because the const [] after it needs the key
    // to exist.
    const QString price = present(proposed, "pricePaise") ? money(proposed["pricePaise"]) : QStringLiteral("Price required");
    const QString unit = present(proposed, "unit") ? textAt(proposed, "unit") : QStringLiteral("unit required");
    auto* priceLine = plainLine(price + QStringLiteral(" / ") + unit, card, Weight::semibold);
    priceLine->setObjectName(QStringLiteral("tally-import-price"));
    details->addWidget(priceLine);
    auto* tax = caption(QStringLiteral("Tax: ") + taxText(proposed) + QStringLiteral(" · Minimum: ") + textAt(proposed, "minQty"), card);
    tax->setObjectName(QStringLiteral("tally-import-tax"));
    details->addWidget(tax);
    // Any source other than the price list reads as the standard rate. For the price list a
    // missing date is spelled out as something to review, not left blank.
    const QString priceSource = textAt(source, "priceSource") == QLatin1String("mrp_price_list")
                                    ? QStringLiteral("Mrp price list · effective ")
                                          + (present(source, "priceDate") ? textAt(source, "priceDate") : QStringLiteral("date needs review"))
                                    : QStringLiteral("Standard selling rate");
    details->addWidget(caption(priceSource + QStringLiteral(" · GST not included"), card));
    if (present(source, "priceIssue")) details->addWidget(wrapped(caption(textAt(source, "priceIssue"), card)));
    if (issues)
        for (const Json& issue : row["issues"]) {
            QLabel* text = dangerLine(qs(jsonText(issue)), card);
            text->setObjectName(QStringLiteral("tally-import-issue"));
            details->addWidget(text);
        }
    top->addLayout(details, 1);
    QPushButton* review = textButton(QStringLiteral("Review"), card);
    review->setObjectName(QStringLiteral("tally-import-review-row"));
    review->setEnabled(!state.busy());
    // Captures a full copy of the row, since the original is gone by the time of the click. The
    // editor thus opens on the values the card shows.
    connect(review, &QPushButton::clicked, this, [this, row] { m_state->editRow(row); });
    top->addWidget(review, 0, Qt::AlignTop);
    card->content()->addLayout(top);
    return card;
}

// Gives the counts and the one button that imports. It is built anew at each redraw, so counts and
// lock follow the state.
QWidget* TallyImportDialog::approvalBar()
{
    const TallyImportDialogState& state = *m_state;
    const int selected = int(state.selected().size());
    // Counted against the whole batch, whatever the filter shows: 50 articles with 12 selected
    // leave 38. Selected articles hidden by a search are imported too.
    const int left = int(state.rows().size()) - selected;
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("tally-import-approval"));
    // Side by side on a wide card, one below the other on a narrow one. The casts give both
    // branches one type, which the conditional expression needs.
    QBoxLayout* layout = m_wideBar ? static_cast<QBoxLayout*>(line(bar, Space::m)) : static_cast<QBoxLayout*>(column(bar, Space::s));
    auto* text = plainLine(QStringLiteral("%1 selected · %2 will remain unimported").arg(selected).arg(left), bar, Weight::semibold);
    text->setObjectName(QStringLiteral("tally-import-approval-text"));
    layout->addWidget(text, 1);
    QPushButton* approve = filledButton(QStringLiteral("Approve and import %1 selected").arg(selected), bar);
    approve->setObjectName(QStringLiteral("tally-import-approve"));
    approve->setIcon(arrowIcon(tone(Palette::onDark)));
    approve->setIconSize(QSize(kMarkSize, kMarkSize));
    // Locked by the same states as the ticks, and also when nothing is selected, so an empty
    // import cannot be sent.
    approve->setEnabled(!state.busy() && !state.needsValidation() && selected > 0);
    connect(approve, &QPushButton::clicked, this, [this] { m_state->commit(); });
    layout->addWidget(approve);
    // Across the whole card, not tucked at its end like an ordinary action row.
    bar->setMinimumWidth(std::max(0, DialogFrame::bodyContentWidth(cardWidth())));
    return bar;
}

// The texts are taken by value because the coroutine lives on past the call. The answer is true
// only for the yes button; every other way of closing counts as no.
QCoro::Task<bool> TallyImportDialog::confirm(QString title, QString text, QString no, QString yes)
{
    auto* question = wrapped(bodyText(text));
    auto* dialog = new DialogFrame(title, QString(), question, nullptr, this);
    dialog->setObjectName(QStringLiteral("tally-import-question"));
    // The dialog deletes itself on closing, so after the wait only the returned result is used,
    // not the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(Size::questionWidth);
    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(no, actions));
    cancel->setObjectName(QStringLiteral("tally-import-question-no"));
    QPushButton* accept = actions->add(filledButton(yes, actions));
    accept->setObjectName(QStringLiteral("tally-import-question-yes"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setActions(actions);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    co_return result == QDialog::Accepted;
}

// Yields the tax in hundredths of a percent, or nothing when cancelled, and leaves it to the state
// to apply it.
QCoro::Task<std::optional<qint64>> TallyImportDialog::askBatchTax()
{
    auto* content = new QWidget;
    auto* layout = column(content, Space::m);
    layout->addWidget(wrapped(bodyText(QStringLiteral("Apply only to articles whose tax is missing. Existing tax values and selling "
                                                      "prices stay unchanged."),
                                       content)));
    InputField* field = input(QStringLiteral("Tax (%)"), {}, content);
    field->setObjectName(QStringLiteral("tally-import-batch-tax-field"));
    layout->addWidget(field);
    auto* dialog = new DialogFrame(QStringLiteral("Confirm tax for this batch"), QString(), content, nullptr, this);
    dialog->setObjectName(QStringLiteral("tally-import-batch-tax-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(Size::questionWidth);
    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel"), actions));
    QPushButton* apply = actions->add(filledButton(QStringLiteral("Apply to missing tax"), actions));
    apply->setObjectName(QStringLiteral("tally-import-batch-tax-apply"));
    // Shared by the click handler and the coroutine, so the value outlasts the dialog and its
    // field, which are deleted on closing.
    auto value = std::make_shared<std::optional<qint64>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(apply, &QPushButton::clicked, dialog, [dialog, field, value] {
        // Unreadable or above 100 %: the dialog stays open without a message.
        try {
            // "18" becomes 1800 and "12.50" becomes 1250. Both 0 and 10000 (100%) are accepted.
            const qint64 bps = parseHundredths(field->text());
            if (bps < 0 || bps > 10000) return;
            *value = bps;
            dialog->accept();
        } catch (const FormatError&) {
        }
    });
    dialog->setActions(actions);
    dialog->open();
    co_await dialogFinished(dialog);
    co_return *value;
}

// Yields true only when the storage form reports success. The Back button, and the variant with
// just a note, can end in false alone.
QCoro::Task<bool> TallyImportDialog::askRemoteConnection()
{
    auto* content = new QWidget;
    auto* layout = column(content, Space::m);
    layout->addWidget(wrapped(caption(QStringLiteral("Sign in to your Corvelo business and enable online saving below. Existing records "
                                                     "upload once; a different existing online workspace is preserved for review."),
                                      content)));
    auto* dialog = new DialogFrame(QStringLiteral("Connect Bridge on another computer"), QString(), content, nullptr, this);
    // The form comes from another part of the program through a hook that may not be set, so it is
    // tested before use, as is the client it works with.
    if (const auto& storage = sectionDialogs().workspaceStorage; storage && m_api) {
        // The form may report back after the user has left the dialog. The guarded pointer is null
        // by then, and the call does nothing.
        const QPointer<DialogFrame> shown(dialog);
        layout->addWidget(storage(*m_api, [shown] {
            if (shown) shown->accept();
        }, content));
    } else {
        // Without workspace administration in the program, the way round it is named instead.
        auto* note = wrapped(bodyText(QStringLiteral("Online saving cannot be switched on from this window yet. Copy your "
                                                     "workspace online in Settings, then choose Shared business on the "
                                                     "sign-in screen and connect Bridge from there."),
                                      content));
        note->setObjectName(QStringLiteral("tally-import-remote-note"));
        layout->addWidget(note);
    }
    dialog->setObjectName(QStringLiteral("tally-import-remote-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An outside click must not throw away a sign-in that is half filled in.
    dialog->setBarrierDismissible(false);
    dialog->setPreferredWidth(kRemoteWidth);
    auto* actions = new DialogActions;
    QPushButton* back = actions->add(outlinedButton(QStringLiteral("Back"), actions));
    back->setObjectName(QStringLiteral("tally-import-remote-back"));
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setActions(actions);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    co_return result == QDialog::Accepted;
}

// Opens the dialog over the parent's window and waits until it has closed. The client is held by
// reference, so it has to stay alive that long.
QCoro::Task<void> openTallyImport(QWidget* parent, SalesApi& api, std::function<QCoro::Task<void>()> closed)
{
    // Without a parent nothing is opened, and `closed` is not called either.
    if (!parent) co_return;
    const QPointer<TallyImportDialog> dialog = new TallyImportDialog(api, parent->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogFinished(dialog);
    // Runs after every close, whatever the dialog's result was, and is itself awaited, so the
    // caller resumes only when that work is done.
    if (closed) co_await closed();
}
