/*
 * Draws the Tally party import dialog from a state object that holds the data, and turns clicks
 * into calls on that object. The constructor builds the widgets once with `buildBody` and
 * `buildActions`; afterwards each `updated` signal runs `redraw`, which copies the state's current
 * values into them. Only the group chips and the run card are made anew, and just when their data
 * differs from what was last shown. Control flows one way round: a click calls the state, the
 * state signals, and the widgets follow, so `redraw` blocks the signals of the checks it sets
 * itself. `openTallyPartyImport` is the entry that shows the dialog and waits for its end.
 */
#include "tally/parties/tally_party_import_dialog.h"

#include "api/record_reader.h"
#include "api/sales_api.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "tally/parties/tally_party_import_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Import parties from Tally");
const QString kSubtitle = QStringLiteral(
    "Imports Sundry Debtors & custom sub-groups with multiple phone numbers, GSTIN, credit terms, addresses & aliases "
    "directly from Tally Bridge.");
const QString kMatchingRule = QStringLiteral(
    "Existing customers matched by Tally GUID, company name, or phone are updated cleanly without overwriting CRM "
    "notes, pipeline stages, or follow-up history.");

// The bridge line's ground: green while it can import, amber otherwise.
class TintedBox : public QWidget
{
public:
    explicit TintedBox(QWidget* parent = nullptr) : QWidget(parent) {}
    // Stores the colour and schedules a repaint; the new ground appears when `paintEvent` next
    // runs, not during this call.
    void setTint(const QColor& color)
    {
        m_color = color;
        update();
    }
    [[nodiscard]] QColor tint() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, m_color, Radius::chip); }

private:
    QColor m_color = tone(Palette::paleAmber);
};

// Drawn with whatever pen and brush the painter already has, so the caller decides the colour. The
// circle spans 3 to 21 on both axes, which centres it on (12, 12), and the tick stays inside it.
void checkMark(QPainter& p)
{
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QPainterPath path;
    path.moveTo(7.5, 12.2);
    path.lineTo(10.6, 15.2);
    path.lineTo(16.5, 9);
    p.drawPath(path);
}

// The triangle's tip is at y 3.5 and its base at y 19.5; the stroke from 9.5 to 14 and the dot at
// 16.8 form the exclamation mark inside. Like `checkMark`, it relies on the painter's own pen.
void warningMark(QPainter& p)
{
    QPainterPath path;
    path.moveTo(12, 3.5);
    path.lineTo(21, 19.5);
    path.lineTo(3, 19.5);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
    p.drawPoint(QPointF(12, 16.8));
}

// Returns the label it was given, so that a label can be made, set to wrap and stored in one
// expression.
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// Hands back the same button, which lets the result go straight into `DialogActions::add` or a
// member.
QPushButton* withIcon(QPushButton* button, const QIcon& icon, const QString& name)
{
    button->setIcon(icon);
    button->setIconSize(QSize(Size::mark, Size::mark));
    button->setObjectName(name);
    return button;
}

}  // namespace

// Builds a snapshot of one run: nothing in the card follows later changes, so a changed run needs
// a new card. The contents are assembled in a widget without a parent and then handed to the
// `Panel`, the only part that gets `parent`. The caller still has to place the card in a layout.
QWidget* partyRunCard(const QString& title, const Json& run, QWidget* parent)
{
    auto* inner = new QWidget;
    auto* stack = column(inner, Space::s);

    auto* head = new QHBoxLayout;
    head->setSpacing(Space::s);
    auto* heading = wrapped(bodyText(title + QStringLiteral(" · ") + partyRunStage(run), inner));
    heading->setObjectName(QStringLiteral("party-run-title"));
    styleLabel(heading, tone(Palette::text), nabruFont(kBodySize, Weight::bold), 1.45);
    head->addWidget(heading, 1);
    const QString state = textAt(run, "status");
    // A run that waits or was stopped reads apart from one that moves or ended well.
    TagOptions look;
    // States not named here, such as "running", keep the default look of `TagOptions`.
    if (state == QLatin1String("paused") || state == QLatin1String("waiting"))
        look = {tone(Palette::warning), tone(Palette::paleAmber)};
    else if (state == QLatin1String("failed") || state == QLatin1String("cancelled"))
        look = {tone(Palette::danger), tone(Palette::paleRed)};
    auto* status = tag(state, look, inner);
    status->setObjectName(QStringLiteral("party-run-status"));
    head->addWidget(status, 0, Qt::AlignTop);
    stack->addLayout(head);

    // A waiting run gets the progress mark as well as its amber tag; a paused one gets only the
    // tag, since nothing moves until it is resumed.
    if (state == QLatin1String("running") || state == QLatin1String("waiting")) {
        auto* progress = new NabruProgress({}, inner);
        progress->setObjectName(QStringLiteral("party-run-progress"));
        stack->addWidget(progress);
    }

    auto* tagsHolder = new QWidget(inner);
    auto* tags = new WrapRow(Space::s, Space::s, tagsHolder);
    for (const QString& text : partyRunTags(run)) {
        auto* count = tag(text, {}, tagsHolder);
        // The count tags share one object name, so a lookup by that name can find several.
        count->setObjectName(QStringLiteral("party-run-count"));
        tags->addWidget(count);
    }
    stack->addWidget(tagsHolder);

    // Trimming first means an error made only of spaces adds no empty red line.
    const QString error = textAt(run, "error").trimmed();
    if (!error.isEmpty()) {
        auto* line = wrapped(new QLabel(error, inner));
        line->setObjectName(QStringLiteral("party-run-error"));
        styleLabel(line, tone(Palette::danger), nabruFont(TextSize::small), 1.45);
        stack->addWidget(line);
    }

    auto* card = new Panel(inner, {.padding = Space::l}, parent);
    card->setObjectName(QStringLiteral("party-run-card"));
    return card;
}

// The order matters: `redraw` touches widgets from both the body and the actions, so both are
// built before it runs. The signal is connected before `open`, so updates raised while opening are
// drawn too. The state is a child of the dialog and is deleted with it.
TallyPartyImportDialog::TallyPartyImportDialog(SalesApi& api, std::function<QCoro::Task<void>()> onImported,
                                               QWidget* parent)
    : DialogFrame(kTitle, kSubtitle, nullptr, nullptr, parent),
      m_state(new TallyPartyImportDialogState(api, std::move(onImported), this))
{
    setObjectName(QStringLiteral("tally-party-import"));
    setPreferredWidth(kWidth);
    closeButton()->setObjectName(QStringLiteral("tally-party-import-close"));
    closeButton()->setToolTip(QStringLiteral("Close"));
    // The frame was given no body in the base constructor, because `buildBody` fills members that
    // exist only once the base is ready.
    bodyArea()->widget()->layout()->addWidget(buildBody());
    setActions(buildActions());
    connect(m_state, &TallyPartyImportDialogState::updated, this, [this] { redraw(); });
    connect(this, &QDialog::finished, m_state, &TallyPartyImportDialogState::close);
    redraw();
    m_state->open();
}

// Covers a dialog destroyed without having finished. The state is still alive here, as QObject
// deletes children only after this body has run. After a normal finish this is the second call of
// `close`, which therefore has to accept being repeated.
TallyPartyImportDialog::~TallyPartyImportDialog()
{
    m_state->close();
}

// Creates the loading mark and the content as siblings, of which `redraw` shows exactly one. Texts
// that depend on the state start empty and are filled by the first `redraw`.
QWidget* TallyPartyImportDialog::buildBody()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("tally-party-import-body"));
    auto* outer = column(body, 0);

    m_loadingHolder = new QWidget(body);
    m_loadingHolder->setObjectName(QStringLiteral("tally-party-import-loading"));
    auto* loadingRow = line(m_loadingHolder, 0);
    loadingRow->setContentsMargins(0, Space::x5l, 0, Space::x5l);
    loadingRow->addWidget(new NabruLoading({}, m_loadingHolder), 0, Qt::AlignCenter);
    outer->addWidget(m_loadingHolder);

    m_content = new QWidget(body);
    auto* layout = column(m_content, Space::m);
    outer->addWidget(m_content);

    // 1. The bridge line.
    auto* bridge = new TintedBox(m_content);
    bridge->setObjectName(QStringLiteral("tally-party-bridge"));
    // Kept as a plain QWidget because `TintedBox` is local to this source file; `redraw` casts it
    // back, so nothing but a `TintedBox` may be stored here.
    m_bridgePanel = bridge;
    auto* bridgeRow = line(bridge, Space::m);
    bridgeRow->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    m_bridgeIcon = new QLabel(bridge);
    bridgeRow->addWidget(m_bridgeIcon, 0, Qt::AlignVCenter);
    m_bridgeText = wrapped(bodyText(QString(), bridge));
    m_bridgeText->setObjectName(QStringLiteral("tally-party-bridge-text"));
    bridgeRow->addWidget(m_bridgeText, 1);
    layout->addWidget(bridge);

    // 2. The company.
    m_company = dropdown(QStringLiteral("Tally company"), std::nullopt, {}, {}, m_content);
    m_company->setObjectName(QStringLiteral("tally-party-company"));
    // The choice is resolved by position, not by name, since two companies may carry the same
    // name. This needs `m_companyGuids` to keep the order of the dropdown's options; the range
    // check covers an index of -1, when nothing is selected.
    connect(m_company, &Dropdown::chosen, this, [this] {
        const int index = m_company->comboBox()->currentIndex();
        if (index >= 0 && index < m_companyGuids.size()) m_state->chooseCompany(m_companyGuids.at(index));
    });
    layout->addWidget(m_company);

    // 3. All groups or some.
    auto* groupsBlock = new QWidget(m_content);
    auto* groupsStack = column(groupsBlock, Space::xxs);
    m_allGroups = new QCheckBox(QStringLiteral("Import all Sundry Debtors recursively"), groupsBlock);
    m_allGroups->setObjectName(QStringLiteral("tally-party-all-groups"));
    // `toggled` also fires when code changes the check, not just on a click, which is why `redraw`
    // blocks signals around `setChecked`.
    connect(m_allGroups, &QCheckBox::toggled, this, [this](bool on) { m_state->setAllGroups(on); });
    groupsStack->addWidget(m_allGroups);
    m_allGroupsNote = wrapped(caption(QStringLiteral("Includes every ledger under Sundry Debtors and its sub-groups, or turn "
                                                     "off to pick specific groups."),
                                      groupsBlock));
    m_allGroupsNote->setContentsMargins(Space::x4l - Space::s, 0, 0, 0);
    groupsStack->addWidget(m_allGroupsNote);
    layout->addWidget(groupsBlock);

    // 4. The group count and its refresh.
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(Space::s);
    m_groupCount = bodyText(QString(), m_content);
    m_groupCount->setObjectName(QStringLiteral("tally-party-group-count"));
    countRow->addWidget(m_groupCount, 1);
    m_refreshMark = new NabruProgress({}, m_content);
    countRow->addWidget(m_refreshMark);
    m_refresh = withIcon(outlinedButton(QStringLiteral("Refresh groups"), m_content), shellIcon(QStringLiteral("refresh"), tone(Palette::primary)),
                         QStringLiteral("tally-party-refresh-groups"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_state->refreshGroups(); });
    countRow->addWidget(m_refresh);
    layout->addLayout(countRow);

    // 5. The groups to pick.
    m_chipHolder = new QWidget(m_content);
    m_chipHolder->setObjectName(QStringLiteral("tally-party-groups"));
    m_chipRow = new WrapRow(Space::s, Space::s, m_chipHolder);
    layout->addWidget(m_chipHolder);

    // 6. The matching rule.
    layout->addWidget(wrapped(caption(kMatchingRule, m_content)));

    // 7. The run card.
    auto* runHolder = new QWidget(m_content);
    // This member is the layout, not the widget; `redrawRunCard` reaches the widget through
    // `parentWidget()`.
    m_runHolder = column(runHolder, 0);
    layout->addWidget(runHolder);

    // 8. The error line.
    m_error = wrapped(new QLabel(m_content));
    m_error->setObjectName(QStringLiteral("tally-party-error"));
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    layout->addWidget(m_error);
    // Room the body has beyond its content stays below it, rather than stretching the panels.
    outer->addStretch(1);
    return body;
}

// Makes both sets of buttons up front: pause and cancel for a run in progress, delta and full for
// starting one. `redraw` shows one set at a time.
QWidget* TallyPartyImportDialog::buildActions()
{
    auto* actions = new DialogActions;
    m_pause = actions->add(outlinedButton(QStringLiteral("Pause")));
    m_pause->setObjectName(QStringLiteral("tally-party-pause"));
    // Reads the run's status at the moment of the click instead of trusting the button's text. A
    // paused run is sent "resume"; every other case, including no active run, sends "pause".
    connect(m_pause, &QPushButton::clicked, this, [this] {
        const std::optional<Json> run = m_state->activeRun();
        const bool paused = run && textAt(*run, "status") == QLatin1String("paused");
        m_state->control(paused ? QStringLiteral("resume") : QStringLiteral("pause"));
    });
    m_cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    m_cancel->setObjectName(QStringLiteral("tally-party-cancel"));
    setButtonDanger(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->control(QStringLiteral("cancel")); });
    m_delta = actions->add(withIcon(outlinedButton(QStringLiteral("Delta import")),
                                    settingsIcon(QStringLiteral("cloud-sync"), tone(Palette::primary)),
                                    QStringLiteral("tally-party-delta")));
    // The flag separates the two imports: false for the delta here, true for the full one below.
    connect(m_delta, &QPushButton::clicked, this, [this] { m_state->startImport(false); });
    m_full = actions->add(withIcon(filledButton(QStringLiteral("Full import")),
                                   settingsIcon(QStringLiteral("download"), tone(Palette::onDark)),
                                   QStringLiteral("tally-party-full")));
    connect(m_full, &QPushButton::clicked, this, [this] { m_state->startImport(true); });
    return actions;
}

// Copies the whole state into the widgets and may run at any time after construction, as often as
// the state signals. It has to stay repeatable: drawing the same state twice must change nothing
// and must not call back into the state.
void TallyPartyImportDialog::redraw()
{
    const TallyPartyImportDialogState& s = *m_state;
    m_loadingHolder->setVisible(s.loading());
    m_content->setVisible(!s.loading());
    const bool inProgress = s.runInProgress();

    const bool usable = s.bridgeUsable();
    static_cast<TintedBox*>(m_bridgePanel)->setTint(tone(usable ? Palette::summaryFill : Palette::paleAmber));
    m_bridgeIcon->setPixmap(drawnIcon(usable ? checkMark : warningMark, tone(usable ? Palette::primary : Palette::warning))
                                .pixmap(Size::mark + Space::xs, Size::mark + Space::xs));
    m_bridgeText->setText(s.bridgeLine());

    const std::vector<Json> companies = s.companies();
    m_company->setVisible(!companies.empty());
    // Two parallel lists, where entry i of each describes the same company. One without a name is
    // listed by its guid: guid "g1" with an empty name appears as "g1".
    QStringList guids, names;
    for (const Json& company : companies) {
        const QString guid = textAt(company, "guid");
        const QString name = textAt(company, "name");
        guids << guid;
        names << (name.isEmpty() ? guid : name);
    }
    // Options are replaced only on a difference, so ordinary updates leave the dropdown alone. The
    // guids are compared too, because a company can be swapped for another of the same name.
    if (guids != m_companyGuids || names != m_company->options()) {
        m_companyGuids = guids;
        m_company->setOptions(names);
    }
    if (const std::optional<Json> chosen = s.chosenCompany()) {
        // Gives -1 if the chosen company is no longer listed, and the dropdown's value is then
        // left as it is. Any other index also fits `names`, as both lists have the same length by
        // now.
        const int index = int(m_companyGuids.indexOf(textAt(*chosen, "guid")));
        if (index >= 0) m_company->setValue(names.at(index));
    }
    m_company->setEnabled(!inProgress);

    {
        // Without the blocker, showing the stored value would emit `toggled` and call
        // `setAllGroups` as if the user had clicked.
        const QSignalBlocker blocker(m_allGroups);
        m_allGroups->setChecked(s.allGroups());
    }
    m_allGroups->setEnabled(!inProgress);

    m_groupCount->setText(s.groupCountText());
    m_refreshMark->setVisible(s.refreshingGroups());
    m_refresh->setText(s.refreshingGroups() ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh groups"));
    m_refresh->setEnabled(s.refreshEnabled());

    // Must come before the loop below, which sets the check and enabled state on the chips that
    // exist after this call.
    redrawChips();
    // Hiding the holder keeps the chips and their checks, so switching back to picking groups
    // shows the same selection the state holds.
    m_chipHolder->setVisible(!s.allGroups() && !m_chipNames.isEmpty());
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // Same reason as for the checkbox above: `setChecked` would otherwise reach `pickGroup`.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(s.selectedGroups().contains(it.key()));
        it.value()->setEnabled(!inProgress);
    }

    redrawRunCard();

    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));

    const std::optional<Json> active = s.activeRun();
    // The same test as in the pause button's click handler; the two must agree, or the label would
    // promise a different action from the one sent.
    const bool paused = active && textAt(*active, "status") == QLatin1String("paused");
    m_pause->setVisible(inProgress);
    m_cancel->setVisible(inProgress);
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pause->setEnabled(!s.busy());
    m_cancel->setEnabled(!s.busy());
    m_delta->setVisible(!inProgress);
    m_full->setVisible(!inProgress);
    m_delta->setEnabled(s.importEnabled());
    m_full->setEnabled(s.importEnabled());
}

// Rebuilds all chips when the list of names or its order changes, and otherwise does nothing. It
// sets no checks; `redraw` does that straight afterwards.
void TallyPartyImportDialog::redrawChips()
{
    const QStringList names = m_state->groupNames();
    if (names == m_chipNames) return;
    m_chipNames = names;
    // The chips are deleted at once, so the hash is cleared before anything can look up a stale
    // pointer.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const QString& name : names) {
        // A repeated name gets one chip, as the hash is keyed by name: "A", "B", "A" gives two
        // chips. `m_chipNames` keeps all three entries, so the comparison above still matches next
        // time.
        if (m_chips.contains(name)) continue;
        QPushButton* chip = chipButton(name, m_chipHolder);
        chip->setObjectName(QStringLiteral("tally-party-group"));
        connect(chip, &QPushButton::toggled, this, [this, name](bool on) { m_state->pickGroup(name, on); });
        m_chipRow->addWidget(chip);
        m_chips.insert(name, chip);
    }
}

// Prefers the active run over the last one, and replaces the card only when the title or the run's
// data has changed.
void TallyPartyImportDialog::redrawRunCard()
{
    const std::optional<Json> active = m_state->activeRun();
    const std::optional<Json> last = m_state->lastRun();
    const QString title = active ? QStringLiteral("Current party import")
                                 : last ? QStringLiteral("Last party import receipt") : QString();
    const Json run = active ? *active : last ? *last : Json();
    // The title counts as well as the data, since a run that turns from current into last needs a
    // new heading even if its fields are equal. With no run from the start, both sides are empty
    // and nothing is built.
    if (title == m_shownRunTitle && run == m_shownRun) return;
    m_shownRunTitle = title;
    m_shownRun = run;
    delete m_runCard;
    // Reset before the early return, so that `runCard()` answers null rather than a deleted card
    // when there is no run to show.
    m_runCard = nullptr;
    if (title.isEmpty()) return;
    m_runCard = partyRunCard(title, run, m_runHolder->parentWidget());
    m_runHolder->addWidget(m_runCard);
}

// Without a source widget it completes at once and `onImported` is never used. `from` is read only
// before the wait, but `api` is handed to the dialog by reference and must outlive it.
QCoro::Task<void> openTallyPartyImport(QWidget* from, SalesApi& api, std::function<QCoro::Task<void>()> onImported)
{
    if (!from) co_return;
    // The dialog deletes itself on close, so it is held by a QPointer, which turns null at that
    // point instead of dangling.
    const QPointer<TallyPartyImportDialog> dialog = new TallyPartyImportDialog(api, std::move(onImported), from->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `open` returns immediately; the wait for the user happens in the `co_await` below, while the
    // event loop keeps running.
    dialog->open();
    co_await dialogFinished(dialog);
}
