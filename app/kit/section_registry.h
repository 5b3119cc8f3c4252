#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "api/section_id.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;
class SalesApi;
class WorkspaceState;

// What every section page is handed: the service client, the snapshot and word of its changes,
// refresh, navigation, the user's rights, what the section keeps across switches and the header
// the shell draws for it. A copy is cheap; lambdas of a page keep one. It outlives nothing: once
// the workspace is gone, refresh and go do nothing, the snapshot reads as empty and nothing is
// kept any more.
class SectionContext
{
public:
    SectionContext(WorkspaceState& workspace, SectionId section, std::function<QWidget*(QWidget*)> header = {});

    [[nodiscard]] SectionId section() const { return m_section; }
    // The service client; asked only while the workspace is open.
    [[nodiscard]] SalesApi& api() const;
    [[nodiscard]] const Json& snapshot() const;
    // Grows whenever what the snapshot says changed (`WorkspaceState::snapshotVersion`); 0 once
    // the workspace is gone.
    [[nodiscard]] quint64 snapshotVersion() const;
    [[nodiscard]] Json user() const;
    [[nodiscard]] bool owner() const;
    [[nodiscard]] bool can(Right right, Unloaded unloaded = Unloaded::granted) const;
    // The workspace is still open: what finishes after it closed shows nothing.
    [[nodiscard]] bool alive() const;
    [[nodiscard]] QCoro::Task<void> refresh() const;
    // Opens the workspace again as the storage choice now says (the entry page's reopen).
    [[nodiscard]] QCoro::Task<void> reopen() const;
    void go(SectionId section, std::optional<QString> subSection = std::nullopt) const;
    // Hands the snapshot the number of order forms waiting for approval (the navigation's badge).
    void setPendingOrderApprovals(qint64 count) const;
    // The section header, or nullptr for a section that has none.
    [[nodiscard]] QWidget* header(QWidget* parent) const;
    // Runs `react` whenever the snapshot was replaced or changed in place, while `receiver` lives.
    void onSnapshotChanged(QObject* receiver, std::function<void()> react) const;

    // The section's map kept across switches while the workspace is open, when its registration
    // keeps state; otherwise a map of this context and its copies alone, so the page starts afresh.
    [[nodiscard]] Json& keptState() const;
    // An object per section for state kept as its properties, on the same terms; nullptr for a
    // section that keeps nothing or once the workspace is gone.
    [[nodiscard]] QObject* keptObject() const;
    // The control the page floats over the section's frame (the page owns it).
    [[nodiscard]] QWidget* floatingControl() const;
    void setFloatingControl(QWidget* control) const;
    // Runs `follow` with the new control whenever the page hands over another, while `receiver` lives.
    void onFloatingControlChanged(QObject* receiver, std::function<void(QWidget*)> follow) const;

    // The entry of the section's sub-menu the page shows (`chosenSubSection`); a page that moves
    // to another one itself tells the navigation so, and hears of every choice made elsewhere
    // (the sub-menu, the palette, another page's `go`) while `receiver` lives.
    [[nodiscard]] QString subSection() const;
    void setSubSection(const QString& key) const;
    void onSubSectionChanged(QObject* receiver, std::function<void(const QString& key)> follow) const;

private:
    [[nodiscard]] bool keepsState() const;

    QPointer<WorkspaceState> m_workspace;
    SectionId m_section;
    std::function<QWidget*(QWidget*)> m_header;
    std::shared_ptr<Json> m_ownState;
};

// How the shell frames a section's page.
enum class SectionFrame {
    // The page is the whole section: it draws its own header and scrolls itself.
    whole,
    // Under the section header on one scrolling page.
    underHeader,
    // The same, with the customer hint between header and page.
    underHeaderWithHint,
};

// A count beside a navigation entry.
struct SectionBadge
{
    int count = 0;
    bool amber = false;
};

// One entry of a section's sub-menu in the navigation.
struct SectionMenuEntry
{
    QString key;
    QString label;
    const char* icon;
    // A pending count, or 0 for no badge.
    int badge;
};

// One tip of the guided tour: the anchor it points at, its title and its text.
struct GuideStep
{
    const char* anchor;
    const char* title;
    const char* text;
};

// Whom a tip of the tour is shown to: everyone, or the workspace owner only.
enum class TipFor : std::uint8_t { all, owner };

// A tip as a section lists it.
struct TourStep
{
    TipFor shownTo;
    GuideStep step;
};

// One workspace section as its folder registers it.
struct Section
{
    SectionId id;
    // Sort key of the navigation: lower stands higher.
    int place = 0;
    QString label;
    // Name of the icon the navigation, the top bar and the palette draw.
    QString icon;
    // Listed in the navigation and the palette; always when empty.
    std::function<bool(const WorkspaceState&)> listed;
    // The page may be shown; otherwise the shell shows "Access unavailable". Always when empty.
    std::function<bool(const WorkspaceState&)> allowed;
    // The page, built fresh on every switch; "not available yet" while empty or nullptr.
    std::function<QWidget*(const SectionContext&, QWidget* parent)> page;
    // The page's state outlives a switch: see `SectionContext::keptState`.
    bool keepsState = false;
    SectionFrame frame = SectionFrame::whole;
    // The line under the title of the section header; no header while empty.
    QString tagline;
    // The header's title, the label while empty, and its size.
    QString title;
    qreal titleSize = 29;
    // Drawn above the header's title, 10 above it; nothing while empty.
    std::function<QWidget*(const SectionContext&, QWidget* parent)> headerLead;
    // The header's buttons under the tagline, in order; no row when it gives none.
    std::function<std::vector<QWidget*>(const SectionContext&, QWidget* parent)> headerActions;
    std::function<SectionBadge(const WorkspaceState&)> badge;
    // A sub-menu under the entry, shown while `menuShown` says so.
    std::function<bool(const WorkspaceState&)> menuShown;
    std::function<std::vector<SectionMenuEntry>(const WorkspaceState&)> menu;
    // Room below the entry in the navigation.
    int gapAfter = 5;
    // The guided tour's tips over the page, in the order they are shown. While unset the section
    // shows the workspace-wide tips the shell keeps; an empty list shows none.
    std::optional<std::vector<TourStep>> tourSteps;
};

// The sections every folder registered, in navigation order. Registration is an explicit call
// per folder from one place in the shell, so no static initialiser has to survive the link.
class SectionRegistry
{
public:
    // A second section with the same id is a programming error and stops the program.
    void add(Section section);
    // Removes a section again; for tests that register one of their own.
    void remove(SectionId id);

    [[nodiscard]] const std::vector<Section>& sections() const { return m_sections; }
    [[nodiscard]] const Section* find(SectionId id) const;

private:
    std::vector<Section> m_sections;
};

[[nodiscard]] SectionRegistry& sectionRegistry();

// The sub-menu entry last chosen in the section while the workspace is open, the menu's first
// until one is; empty for a section without a sub-menu.
[[nodiscard]] QString chosenSubSection(const Section& section, const WorkspaceState& state);

// Whether the section is listed, and whether its page may be shown, for this user.
[[nodiscard]] bool sectionListed(const Section& section, const WorkspaceState& state);
[[nodiscard]] bool sectionAllowed(const Section& section, const WorkspaceState& state);
