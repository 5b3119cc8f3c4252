/*
 * Shows the sync controls of one company and the progress of its current run. The widgets hold no
 * sync data of their own: clicks are passed to the state object, and its changed signal brings
 * everything back through redraw, which sets the fixed controls and then has drawRun rebuild the
 * run section. The first show starts the state, while later shows and hides resume and pause its
 * polling. Only whether the warnings list is open is remembered by the panel itself for display.
 */
#include "tally/sync/tally_sync_panel.h"

#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "tally/sync/tally_sync_panel_state.h"
#include "tally/sync/tally_sync_values.h"
#include "tally/sync/tally_sync_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kProgressHeight = 28;
constexpr int kButtonGap = Space::sm;
// Shared by the notes under the switches and the warning lines, so both start at the same left
// edge.
constexpr int kSwitchIndent = Space::xxl2;

// Gives an empty string for a value that is not in the mode table.
QString modeLabel(const QString& value)
{
    for (const TallySyncMode& mode : tallySyncModes())
        if (value == QLatin1String(mode.value)) return QString::fromUtf8(mode.label);
    return {};
}

// The reverse of modeLabel, needed because the dropdown deals in labels while the state stores
// values. Labels must differ from each other, since the first match wins.
QString modeValue(const QString& label)
{
    for (const TallySyncMode& mode : tallySyncModes())
        if (label == QString::fromUtf8(mode.label)) return QString::fromUtf8(mode.value);
    return {};
}

}  // namespace

// The state is created before the body runs because the dropdown below already asks it for the
// mode. It is a child of the panel, so Qt deletes it together with the panel.
TallySyncPanel::TallySyncPanel(SalesApi& api, QString guid, QString companyName, QWidget* parent)
    : QWidget(parent), m_state(new TallySyncPanelState(api, std::move(guid), std::move(companyName), this))
{
    setObjectName(QStringLiteral("tally-sync-panel"));
    auto* col = column(this, Space::m);

    auto* title = new QLabel(QStringLiteral("One-click catalogue sync"), this);
    styleLabel(title, tone(Palette::text), nabruFont(TextSize::dialogTitle, Weight::semibold), 1.3);
    col->addWidget(title);
    auto* intro = bodyText(
        QStringLiteral("Import every valid article without approving each batch. Name, category, size, colour, pieces "
                       "per box, description, unit and selling rate follow Tally. Item quantities refresh separately, "
                       "including negative balances. Existing GST choices, quotations, classifications and manual "
                       "photos are preserved. Items needing corrections are skipped for review; missing articles are "
                       "retained."),
        this);
    intro->setWordWrap(true);
    col->addWidget(intro);

    QStringList labels;
    for (const TallySyncMode& mode : tallySyncModes()) labels << QString::fromUtf8(mode.label);
    m_mode = dropdown(QStringLiteral("What to sync"), modeLabel(m_state->mode()), labels,
                      [this](const QString& label) {
                          // The label is turned back into a value before it is stored, and the
                          // redraw then shows what the state really holds.
                          m_state->setMode(modeValue(label));
                          redraw();
                      },
                      this);
    m_mode->setObjectName(QStringLiteral("tally-sync-mode"));
    col->addWidget(m_mode);

    auto* buttons = new QWidget(this);
    auto* row = new WrapRow(kButtonGap, kButtonGap, buttons);
    m_full = filledButton(QStringLiteral("Import all / full refresh"), buttons);
    m_full->setObjectName(QStringLiteral("tally-sync-full"));
    m_delta = outlinedButton(QStringLiteral("Update changes"), buttons);
    m_delta->setObjectName(QStringLiteral("tally-sync-delta"));
    m_pause = outlinedButton(QStringLiteral("Pause sync"), buttons);
    m_pause->setObjectName(QStringLiteral("tally-sync-pause"));
    m_cancel = textButton(QStringLiteral("Cancel remaining work"), buttons);
    m_cancel->setObjectName(QStringLiteral("tally-sync-cancel"));
    for (QPushButton* button : {m_full, m_delta, m_pause, m_cancel}) row->addWidget(button);
    // redraw swaps this button's text between two wordings, so the row is told about the one not
    // shown at the start.
    row->keepRoomFor(m_pause, QStringLiteral("Resume sync"));
    col->addWidget(buttons);
    // True asks for the full import, false for changes only.
    connect(m_full, &QPushButton::clicked, this, [this] { m_state->start(true); });
    connect(m_delta, &QPushButton::clicked, this, [this] { m_state->start(false); });
    connect(m_pause, &QPushButton::clicked, this, [this] {
        // The paused flag is read at the moment of the click, so one button serves both commands
        // and agrees with the text set by redraw.
        m_state->control(m_state->paused() ? QStringLiteral("resume") : QStringLiteral("pause"));
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->control(QStringLiteral("cancel")); });

    auto* note = caption(QStringLiteral("You may close this dialog. Keep Nabru’s backend, the bridge and Tally running. "
                                        "Interrupted work resumes from its saved batch. Estimates adapt to measured "
                                        "speed and may change."),
                         this);
    note->setWordWrap(true);
    col->addWidget(note);

    // The notes of this switch and the next are filled by redraw, because their wording depends on
    // what is supported. The scheduled note never changes, so it is set once below and its label
    // is not kept as a member.
    m_fastSwitch = switchRow(QStringLiteral("Fast live sync"), &m_fastNote, &m_fastRow, col);
    m_fastSwitch->setObjectName(QStringLiteral("tally-sync-fast"));
    QWidget* partyRow = nullptr;
    m_partySwitch = switchRow(QStringLiteral("Sync Tally customers during delta sync"), &m_partyNote, &partyRow, col);
    m_partySwitch->setObjectName(QStringLiteral("tally-sync-parties"));
    QLabel* scheduledNote = nullptr;
    QWidget* scheduledRow = nullptr;
    m_scheduledSwitch =
        switchRow(QStringLiteral("Allow scheduled sync for this company"), &scheduledNote, &scheduledRow, col);
    m_scheduledSwitch->setObjectName(QStringLiteral("tally-sync-scheduled"));
    scheduledNote->setText(QStringLiteral("Choose the interval and stock/photos option in Nabru Bridge. Valid catalogue "
                                          "changes will be applied automatically."));
    // A switch shows the stored value; the next status answer moves it.
    connect(m_fastSwitch, &QCheckBox::clicked, this, [this](bool on) {
        // Qt has already flipped the box when clicked arrives, so it is set back first. With false
        // stored, a click gives on = true, the box returns to unticked and true is sent to the
        // state. setChecked does not emit clicked, so this handler is not entered again.
        m_fastSwitch->setChecked(m_state->fast());
        m_state->setFastSync(on);
    });
    connect(m_partySwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_partySwitch->setChecked(m_state->syncParties());
        m_state->setPartySync(on);
    });
    connect(m_scheduledSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_scheduledSwitch->setChecked(m_state->enabled());
        m_state->setScheduledSync(on);
    });

    // The red line stands 8 under the run, or under the switches when there is no run.
    auto* tail = new QWidget(this);
    auto* tailColumn = column(tail, Space::s);
    m_runHolder = new QWidget(tail);
    m_runHolder->setObjectName(QStringLiteral("tally-sync-run"));
    // The holder needs its column from the start, since drawRun takes the layout from it and casts
    // it without a check.
    column(m_runHolder, Space::s);
    tailColumn->addWidget(m_runHolder);
    m_error = syncText(QString(), tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), tail);
    m_error->setObjectName(QStringLiteral("tally-sync-error"));
    tailColumn->addWidget(m_error);
    col->addWidget(tail);

    connect(m_state, &TallySyncPanelState::changed, this, &TallySyncPanel::redraw);
    // Connecting does not replay earlier changes, so the first display has to be drawn by hand. It
    // also fills the texts left empty above.
    redraw();
}

TallySyncPanel::~TallySyncPanel()
{
    // Child objects are deleted only after this body has finished, so the state and the widgets
    // still exist at this call.
    m_state->dispose();
}

// Builds a tick box with a small note below it and adds both to the column as one row. The box is
// returned; the note and the row come back through the two pointers, which must not be null. The
// caller can then word the note later or hide the row as a whole.
QCheckBox* TallySyncPanel::switchRow(const QString& title, QLabel** subtitle, QWidget** row, QVBoxLayout* col)
{
    auto* holder = new QWidget(this);
    auto* lines = column(holder, Space::xxs);
    auto* box = new QCheckBox(title, holder);
    box->setFont(nabruFont(TextSize::body, Weight::semibold));
    lines->addWidget(box);
    auto* note = caption(QString(), holder);
    note->setWordWrap(true);
    note->setContentsMargins(kSwitchIndent, 0, 0, 0);
    lines->addWidget(note);
    col->addWidget(holder);
    *subtitle = note;
    *row = holder;
    return box;
}

void TallySyncPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events also come when a minimised window is restored, so the flag keeps initState to a
    // single call. Later shows only take up the polling that hideEvent paused.
    if (!m_started) {
        m_started = true;
        m_state->initState();
    } else {
        m_state->resumePolling();
    }
}

void TallySyncPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_state->pausePolling();
}

// Sets every control from the state and never from what a widget shows, so it can be called at any
// time and as often as needed.
void TallySyncPanel::redraw()
{
    const TallySyncPanelState& s = *m_state;
    const bool busy = s.busy();
    const bool active = s.active();

    m_mode->setValue(modeLabel(s.mode()));
    // The mode and both start buttons are locked during a request and for as long as a run is
    // active. Pause and cancel are the opposite: they are visible only during an active run and
    // locked only while busy.
    m_mode->setEnabled(!busy && !active);
    m_full->setEnabled(!busy && !active);
    m_delta->setEnabled(!busy && !active);
    m_pause->setVisible(active);
    m_pause->setText(s.paused() ? QStringLiteral("Resume sync") : QStringLiteral("Pause sync"));
    m_pause->setEnabled(!busy);
    m_cancel->setVisible(active);
    m_cancel->setEnabled(!busy);

    m_fastRow->setVisible(s.canSeeFastSync());
    {
        // Keeps the box from sending signals such as toggled when the program sets it. The braces
        // end the blocking right after the change.
        const QSignalBlocker blocker(m_fastSwitch);
        m_fastSwitch->setChecked(s.fast());
    }
    // Visibility and support are separate questions: a visible row may still be locked, and its
    // note then tells the user what to update.
    m_fastSwitch->setEnabled(!busy && s.fastSupported());
    m_fastNote->setText(s.fastSupported()
                            ? QStringLiteral("Check Tally changes every few seconds. After the first photo import, fetch "
                                             "only changed articles and their photos. Nabru edits use their Tally "
                                             "write-back switches. Voucher changes refresh quantities in bulk.")
                            : QStringLiteral("Update Nabru Bridge to enable fast live sync."));
    {
        const QSignalBlocker blocker(m_partySwitch);
        m_partySwitch->setChecked(s.syncParties());
    }
    m_partySwitch->setEnabled(!busy && s.partySyncSupported());
    m_partyNote->setText(s.partySyncSupported()
                             ? QStringLiteral("Off by default. Turn on only if you want Tally Sundry Debtors (with "
                                              "multiple phone numbers & GSTIN) imported on delta sync runs.")
                             : QStringLiteral("Update Nabru Bridge to v0.7.6+ to sync Tally parties automatically."));
    {
        const QSignalBlocker blocker(m_scheduledSwitch);
        m_scheduledSwitch->setChecked(s.enabled());
    }
    m_scheduledSwitch->setEnabled(!busy);

    drawRun();
    m_error->setText(s.error().value_or(QString()));
    // A hidden label takes no room in the column, so no gap is left when there is no error.
    m_error->setVisible(s.error().has_value());
}

// Clears the run section and builds it anew from the current run. Besides redraw, the warnings
// toggle calls it directly, so it must not rely on anything redraw has just set.
void TallySyncPanel::drawRun()
{
    auto* col = static_cast<QVBoxLayout*>(m_runHolder->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        // Later: the warnings toggle redraws from its own click.
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden now and is not seen
            // beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller. Deleting the item does not delete the
        // widget inside it, which is why the widget is dealt with separately above.
        delete item;
    }
    const TallySyncPanelState& s = *m_state;
    m_runHolder->setVisible(s.run().has_value());
    // Without a run the section stays hidden and empty, and the optional must not be dereferenced
    // below.
    if (!s.run()) return;
    const Json& run = *s.run();

    col->addWidget(divider(m_runHolder));
    auto* stage = syncText(panelStageText(run) + QStringLiteral(" · ") + shownText(run.value("status", Json())),
                         tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), m_runHolder);
    stage->setObjectName(QStringLiteral("tally-sync-stage"));
    col->addWidget(stage);
    // A paused run is still active but makes no progress, so it shows neither the animation nor an
    // estimate.
    if (s.active() && !s.paused()) {
        auto* progress = new NabruProgress({.animate = true, .height = kProgressHeight}, m_runHolder);
        progress->setObjectName(QStringLiteral("tally-sync-progress"));
        col->addWidget(progress);
        auto* eta = caption(s.eta(), m_runHolder);
        eta->setObjectName(QStringLiteral("tally-sync-eta"));
        col->addWidget(eta);
    }
    const Json snapshot = mapAt(run, "snapshot");
    // Reading an absent key with [] on a const Json is undefined, so contains has to come first. A
    // count of 0 is not null and is still shown.
    if (snapshot.contains("count") && !snapshot["count"].is_null()) {
        const QString check = exactlyTrue(run, "incremental") ? QStringLiteral("Checking changed masters")
                                                              : QStringLiteral("Full reconciliation");
        auto* line = bodyText(shownText(snapshot["count"]) + QStringLiteral(" items in Tally · ") + check, m_runHolder);
        line->setObjectName(QStringLiteral("tally-sync-snapshot"));
        col->addWidget(line);
    }
    for (const QString& text : panelCountLines(run)) {
        auto* line = bodyText(text, m_runHolder);
        line->setObjectName(QStringLiteral("tally-sync-count"));
        line->setWordWrap(true);
        col->addWidget(line);
    }
    // The null default makes a missing error and an explicit null look the same, and neither adds
    // a line.
    const Json runError = run.value("error", Json());
    if (!runError.is_null()) {
        auto* line = syncText(shownText(runError), tone(Palette::shortage), nabruFont(TextSize::label, Weight::semibold),
                            m_runHolder);
        line->setObjectName(QStringLiteral("tally-sync-run-error"));
        col->addWidget(line);
    }
    const Json warnings = run.value("warnings", Json());
    if (warnings.is_array() && !warnings.empty()) {
        auto* toggle = new QToolButton(m_runHolder);
        toggle->setObjectName(QStringLiteral("tally-sync-warnings"));
        toggle->setText(QStringLiteral("Items needing attention"));
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The arrow follows the flag as it stands at this rebuild, so it needs no update of its
        // own when clicked.
        toggle->setIcon(markIcon(m_warningsOpen ? Mark::ChevronDown : Mark::ChevronRight, tone(Palette::primary)));
        toggle->setAutoRaise(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFont(nabruFont(TextSize::label, Weight::semibold));
        col->addWidget(toggle, 0, Qt::AlignLeft);
        connect(toggle, &QToolButton::clicked, this, [this] {
            // The flag is a member because the toggle itself is replaced on every rebuild. That
            // way an opened list stays open when the next state change redraws the section.
            m_warningsOpen = !m_warningsOpen;
            drawRun();
        });
        // When open, all warnings are listed, unlike the receipt, which stops at three. When
        // closed, only the toggle remains.
        if (m_warningsOpen)
            for (const Json& warning : warnings) {
                auto* line = syncText(shownText(warning), tone(Palette::text), nabruFont(TextSize::small), m_runHolder);
                line->setObjectName(QStringLiteral("tally-sync-warning"));
                line->setContentsMargins(kSwitchIndent, 0, 0, 0);
                col->addWidget(line);
            }
    }
}
