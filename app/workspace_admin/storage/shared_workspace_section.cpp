/*
 * Builds the settings panel for where a workspace is stored and keeps it in step with a state
 * object that does the work. The constructor lays out the rows once, choosing the online block or
 * the two local blocks by the mode it finds. Clicks and typing go out to the state, whose changed
 * signal brings control back to follow(), which rewrites texts, visibility and enabled flags from
 * the state alone. For a conflict review or a merge the state calls back through two handlers set
 * here, which open their windows over this section while it still exists.
 */
#include "workspace_admin/storage/shared_workspace_section.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_setting_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "workspace_admin/storage/shared_workspace_section_state.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Divisor for the size line in follow(): 1572864 bytes / 1048576 shows as "1.5 MB".
constexpr double kBytesPerMiB = 1048576.0;

// The about and switch texts come in pairs, one per mode. The constructor picks from each pair
// once and follow() does not touch them again.
const QString kOnlineAbout = QStringLiteral(
    "Shared with your business · Catalogue and photos are saved in Nabru online. Devices use the same workspace and "
    "staff permissions. Internet is required.");
const QString kLocalAbout = QStringLiteral(
    "Local to this computer · You choose whether to copy your catalogue, photos and business records to Nabru online.");
const QString kOnlineSwitchNote = QStringLiteral(
    "On: changes save to this online business. Off: approve each online save manually.");
const QString kLocalSwitchNote = QStringLiteral(
    "Enable once to upload existing records and photos, then save future work directly online.");
const QString kDeviceChoice = QStringLiteral(
    "This device’s choice. Local-only work stays separate. Scheduled Tally sync has its own controls in Bridge.");
const QString kSyncTitle = QStringLiteral("Sync this computer and online");

// Returns the button it was given, so creation, icon and name can be nested in one expression, as
// syncButton() does.
QPushButton* named(QPushButton* button, const char* name)
{
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QPushButton* withIcon(QPushButton* button, const QIcon& icon)
{
    button->setIcon(icon);
    button->setIconSize(QSize(Size::mark, Size::mark));
    return button;
}

QLabel* captionLine(const QString& text, QWidget* parent)
{
    return wrapped(caption(text, parent));
}

// The review over the section while it is shown; none once it has gone, which stops the sync.
QCoro::Task<std::optional<Json>> reviewOver(QPointer<QWidget> section, Json preview)
{
    if (!section) co_return std::nullopt;
    co_return co_await reviewWorkspaceConflicts(section, std::move(preview));
}

// Counterpart of reviewOver() for the merge window, with false as the answer when the section has
// gone. The arguments are taken by value so that the coroutine holds its own client pointer and
// sync maker, whatever the caller drops in the meantime.
QCoro::Task<bool> mergeOver(QPointer<QWidget> section, std::shared_ptr<SalesApi> local, bool signInLocally,
                            MergeSyncMaker sync)
{
    if (!section) co_return false;
    co_return co_await openWorkspaceMerge(section, std::move(local), signInLocally, std::move(sync));
}

}  // namespace

// The state is a child of this widget and is deleted with it. The client is taken by reference and
// used by later clicks, so it must outlive the section.
SharedWorkspaceSection::SharedWorkspaceSection(SalesApi& client, std::function<void()> done, QWidget* parent)
    : QWidget(parent), m_state(new SharedWorkspaceSectionState(client, std::move(done), this))
{
    setObjectName(QStringLiteral("workspace-storage"));
    // The handlers hold guarded pointers instead of this, since the state may call them from work
    // that finishes late. The lambdas are not coroutines themselves: they pass the captures on as
    // parameters, so a suspended task does not depend on the lambda still being there.
    const QPointer<QWidget> guard(this);
    // Both handlers are set before any button exists, so no click can start work that finds them
    // missing.
    m_state->conflicts = [guard](Json preview) { return reviewOver(guard, std::move(preview)); };
    const QPointer<SharedWorkspaceSectionState> state(m_state);
    m_state->merge = [guard, state](std::shared_ptr<SalesApi> local, bool signInLocally) {
        // The sync maker is read when a merge starts, not when the handler is set, so a
        // replacement put into the state's transfers in between is used. The real one stands in
        // when the state has gone.
        MergeSyncMaker sync = state ? state->transfers.sync : WorkspaceTransfers::real().sync;
        return mergeOver(guard, std::move(local), signInLocally, std::move(sync));
    };
    // Read once. follow() does not swap the blocks, so this section keeps the layout of the mode
    // it was built in.
    const bool online = m_state->shared();

    QVBoxLayout* rows = panelColumn(this, QStringLiteral("Workspace storage"));
    rows->setSpacing(Space::m);
    // panelColumn() hands back the layout; the widget it lies on is needed as the parent of the
    // rows below.
    QWidget* inner = rows->parentWidget();
    m_about = captionLine(online ? kOnlineAbout : kLocalAbout, inner);
    m_about->setObjectName(QStringLiteral("workspace-storage-about"));
    rows->addWidget(m_about);

    auto* switchHolder = new QWidget(inner);
    auto* switchRows = column(switchHolder, Space::xxs);
    m_switch = new QCheckBox(QStringLiteral("Automatic online saving"), switchHolder);
    m_switch->setObjectName(QStringLiteral("workspace-storage-automatic"));
    // clicked comes from the user and not from setChecked(), so neither the reset in this handler
    // nor the update in follow() is taken for a new request.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        // The state decides what the switch shows.
        m_switch->setChecked(m_state->automaticShown());
        // By now Qt has flipped the box and the line above has put it back, but `on` still holds
        // what the user asked for. With the switch off, a click gives on = true, the box returns
        // to off, and it turns on when follow() finds automaticShown() true.
        m_state->automatic(on);
    });
    switchRows->addWidget(m_switch);
    m_switchNote = captionLine(online ? kOnlineSwitchNote : kLocalSwitchNote, switchHolder);
    // Indents the note to start under the switch's label, not under its box. A style with a 16
    // pixel indicator and 6 pixels of spacing gives 22.
    const int indent = m_switch->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_switch) +
                       m_switch->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_switch);
    m_switchNote->setContentsMargins(indent, 0, 0, 0);
    switchRows->addWidget(m_switchNote);
    rows->addWidget(gap(Space::xxs, inner));
    rows->addWidget(switchHolder);
    rows->addWidget(captionLine(kDeviceChoice, inner));
    rows->addWidget(gap(Space::xs, inner));

    // One branch runs, and follow() tells the modes apart by which pointers are set. A widget made
    // in one block must not be used there without such a test.
    if (online) {
        m_online = onlineBlock(inner);
        rows->addWidget(m_online);
    } else {
        m_copied = copiedBlock(inner);
        rows->addWidget(m_copied);
        m_review = reviewBlock(inner);
        rows->addWidget(m_review);
    }

    m_outcome = plainText(captionLine(QString(), inner));
    m_outcome->setObjectName(QStringLiteral("workspace-storage-outcome"));
    rows->addWidget(m_outcome);
    m_busyRow = new QWidget(inner);
    m_busyRow->setObjectName(QStringLiteral("workspace-storage-busy"));
    auto* busyLine = line(m_busyRow, Space::s);
    // Top alignment keeps the loading mark beside the first line when the text next to it wraps.
    busyLine->addWidget(new NabruLoading({}, m_busyRow), 0, Qt::AlignTop);
    m_busyText = plainText(captionLine(QString(), m_busyRow));
    busyLine->addWidget(m_busyText, 1);
    rows->addWidget(m_busyRow);
    m_error = plainText(wrapped(new QLabel(inner)));
    m_error->setObjectName(QStringLiteral("workspace-storage-error"));
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    rows->addWidget(m_error);

    connect(m_state, &SharedWorkspaceSectionState::changed, this, &SharedWorkspaceSection::follow);
    // The password field belongs to the review block, so in online mode there is nothing to empty.
    connect(m_state, &SharedWorkspaceSectionState::passwordCleared, this, [this] {
        if (m_password) m_password->setText(QString());
    });
    // Another part of the program may turn automatic saving on or off.
    connect(&client, &SalesApi::onlineStatus, this, &SharedWorkspaceSection::follow);
    // Fills in the first state, as no signal has called follow() yet. It has to come last because
    // follow() uses the switch, the outcome, busy and error rows without testing them.
    follow();
}

// Used by both modes. Just one of the two blocks is built, so the object name stays unique within
// the section.
QPushButton* SharedWorkspaceSection::syncButton(QWidget* parent)
{
    auto* button = named(withIcon(outlinedButton(kSyncTitle, parent), settingsIcon(QStringLiteral("cloud-sync"), tone(Palette::primary))),
                         "workspace-storage-sync");
    connect(button, &QPushButton::clicked, this, [this] { m_state->syncBothWays(); });
    return button;
}

QWidget* SharedWorkspaceSection::onlineBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("workspace-storage-online"));
    auto* rows = column(block, Space::m);
    m_onlineSync = syncButton(block);
    rows->addLayout(leftAligned(m_onlineSync));
    rows->addWidget(captionLine(QStringLiteral("Download an independent local copy on this Windows computer, or sync an "
                                               "existing copy in both directions. Use the same owner account. Android and "
                                               "other online devices use this shared business directly."),
                                block));
    rows->addWidget(gap(Space::xs, block));
    auto* refresh = named(withIcon(outlinedButton(QStringLiteral("Refresh online records now"), block),
                                   shellIcon(QStringLiteral("refresh"), tone(Palette::primary))),
                          "workspace-storage-refresh");
    // Goes straight to the client and not through the state. The button is not kept in a member,
    // so follow() leaves it enabled during other work.
    connect(refresh, &QPushButton::clicked, this, [this] { m_state->client().notifyWorkspaceChanged(); });
    rows->addLayout(leftAligned(refresh));
    rows->addWidget(captionLine(QStringLiteral("Create the Tally connection code here to connect Bridge from another "
                                               "computer. Keep Tally and Bridge running there; Nabru can be closed on "
                                               "other devices."),
                                block));
    rows->addWidget(gap(Space::xs, block));
    auto* local = named(outlinedButton(QStringLiteral("Return to this computer’s local workspace"), block),
                        "workspace-storage-use-local");
    connect(local, &QPushButton::clicked, this, [this] { m_state->changeMode(false); });
    // follow() disables the buttons in this list while the state is busy; another button that
    // changes the mode has to be added here too.
    m_modeButtons << local;
    rows->addLayout(leftAligned(local));
    return block;
}

// Takes the place of the review block once the state reports a copy. Its status line then carries
// the state's text in place of the general outcome line.
QWidget* SharedWorkspaceSection::copiedBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("workspace-storage-copied"));
    auto* rows = column(block, Space::m);
    m_copiedStatus = plainText(wrapped(bodyText(QString(), block)));
    m_copiedStatus->setObjectName(QStringLiteral("workspace-storage-copied-status"));
    rows->addWidget(m_copiedStatus);
    auto* use = named(filledButton(QStringLiteral("Use shared workspace on this device"), block), "workspace-storage-use-shared");
    connect(use, &QPushButton::clicked, this, [this] { m_state->changeMode(true); });
    m_modeButtons << use;
    rows->addLayout(leftAligned(use));
    return block;
}

// The form for a first copy, in two steps: inspect() asks for a preview, and the approval part
// with the button for copy() appears when the state holds one.
QWidget* SharedWorkspaceSection::reviewBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("workspace-storage-review"));
    auto* rows = column(block, Space::m);
    m_localSync = syncButton(block);
    rows->addLayout(leftAligned(m_localSync));
    rows->addWidget(gap(Space::s, block));
    rows->addWidget(captionLine(QStringLiteral("Copy into an empty shared workspace after review. Local originals remain "
                                               "saved. Passwords, staff logins, AI connection settings and Bridge pairings "
                                               "are not copied. Add staff and pair Bridge again online."),
                                block));

    auto* form = new QWidget(block);
    auto* fields = new Fields(form);
    m_email = input(QStringLiteral("Corvelo email or username for the shared business"), {}, form);
    m_email->setObjectName(QStringLiteral("workspace-storage-email"));
    m_password = input(QStringLiteral("Corvelo password"), {.secret = true}, form);
    m_password->setObjectName(QStringLiteral("workspace-storage-password"));
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    rows->addWidget(form);
    // Each edit is passed to the state at once. inspect() and copy() take no arguments, so they
    // depend on the state already having the current entries.
    connect(m_email, &InputField::textChanged, m_state, &SharedWorkspaceSectionState::setEmail);
    connect(m_password, &InputField::textChanged, m_state, &SharedWorkspaceSectionState::setPassword);

    m_photos = new QCheckBox(QStringLiteral("Include saved product photos"), block);
    m_photos->setObjectName(QStringLiteral("workspace-storage-photos"));
    // Set before the connection below, so showing the state's starting value is not reported back
    // to it as a change. The customers box follows the same order.
    m_photos->setChecked(m_state->includePhotos());
    connect(m_photos, &QCheckBox::toggled, m_state, &SharedWorkspaceSectionState::setIncludePhotos);
    rows->addWidget(m_photos);
    m_customers = new QCheckBox(QStringLiteral("Include customers, pipeline, quotations and activities"), block);
    m_customers->setObjectName(QStringLiteral("workspace-storage-customers"));
    m_customers->setChecked(m_state->includeCustomers());
    connect(m_customers, &QCheckBox::toggled, m_state, &SharedWorkspaceSectionState::setIncludeCustomers);
    rows->addWidget(m_customers);

    m_inspect = named(outlinedButton(QStringLiteral("Review shared workspace copy"), block), "workspace-storage-inspect");
    connect(m_inspect, &QPushButton::clicked, this, [this] { m_state->inspect(); });
    rows->addLayout(leftAligned(m_inspect));

    m_approval = new QWidget(block);
    m_approval->setObjectName(QStringLiteral("workspace-storage-approval"));
    auto* approval = column(m_approval, Space::m);
    m_size = plainText(wrapped(bodyText(QString(), m_approval)));
    m_size->setObjectName(QStringLiteral("workspace-storage-size"));
    styleLabel(m_size, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), 1.45);
    approval->addWidget(m_size);
    approval->addWidget(captionLine(QStringLiteral("Only this reviewed copy will be uploaded. Historical quotations keep "
                                                   "their saved values."),
                                    m_approval));
    m_approve = named(filledButton(QStringLiteral("Approve and copy to Nabru online"), m_approval), "workspace-storage-approve");
    connect(m_approve, &QPushButton::clicked, this, [this] { m_state->copy(); });
    approval->addLayout(leftAligned(m_approve));
    rows->addWidget(m_approval);
    return block;
}

// Safe to run at any time and any number of times after construction: it reads the state and
// writes widgets, and starts no work.
void SharedWorkspaceSection::follow()
{
    const SharedWorkspaceSectionState& s = *m_state;
    const bool busy = s.busy();
    {
        // setChecked() emits toggled when the value changes; the blocker keeps this update silent.
        // The braces end it before the switch is used again.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(s.automaticShown());
    }
    m_switch->setEnabled(!busy);
    // A mode change while a review, copy or connection runs would race it.
    for (QPushButton* button : m_modeButtons) button->setEnabled(!busy);
    if (m_onlineSync) m_onlineSync->setEnabled(!busy);
    // m_copied stands for the whole local layout: the constructor makes both local blocks
    // together, so the pointers used below are set when this one is.
    if (m_copied) {
        m_copied->setVisible(s.copied());
        m_copiedStatus->setText(s.status());
        // The opposite of the copied block's condition, so one of the two blocks shows and never
        // both.
        m_review->setVisible(!s.copied());
        m_localSync->setEnabled(!busy);
        m_photos->setEnabled(!busy);
        m_customers->setEnabled(!busy);
        m_inspect->setEnabled(!busy);
        // Without a preview the approve button is hidden, so a copy cannot be started from here
        // before a review has produced one.
        m_approval->setVisible(s.preview().has_value());
        m_approve->setEnabled(!busy);
        if (const auto& preview = s.preview()) {
            const auto total = preview->is_object() && preview->contains("total") && (*preview)["total"].is_number_integer()
                                   ? (*preview)["total"].get<qint64>()
                                   : 0;
            // Each figure is checked for presence and type before it is read, since get() throws
            // on a value of the wrong kind. A missing or unfit one counts as 0; the total must be
            // a whole number, while bytes may have a fraction.
            const auto bytes = preview->is_object() && preview->contains("bytes") && (*preview)["bytes"].is_number()
                                   ? (*preview)["bytes"].get<double>()
                                   : 0.0;
            // A preview with total 3 and bytes 5242880 gives the count for 3 records, the dot and
            // "5.0 MB".
            m_size->setText(counted(total, QStringLiteral("record")) + QStringLiteral(" · ") +
                            QString::number(bytes / kBytesPerMiB, 'f', 1) + QStringLiteral(" MB"));
        }
    }
    // The outcome of the last action, where no other line shows it.
    const bool outcomeShown = !busy && !s.status().isEmpty() && !s.copied();
    // The state has one status text and three places for it: the busy row during work, the copied
    // block after a copy, and this line otherwise. It is emptied as well as hidden, so no earlier
    // outcome stays in the label.
    m_outcome->setText(outcomeShown ? s.status() : QString());
    m_outcome->setVisible(outcomeShown);
    m_busyRow->setVisible(busy);
    // Work may begin before the state has set a status; the general sentence then stands in, so
    // the loading mark is not shown without words.
    m_busyText->setText(s.status().isEmpty() ? QStringLiteral("Checking your account and copy…") : s.status());
    m_error->setText(s.error().value_or(QString()));
    // Depends on the error alone, so a message can stand beside the outcome or the busy row.
    m_error->setVisible(s.error().has_value());
}
