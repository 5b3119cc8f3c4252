#pragma once

#include "api/json.h"
#include "api/section_id.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
class SalesApi;
class WorkspaceState;

// What every section page is handed: the service client, the snapshot, refresh, navigation,
// the user's rights and the header the shell draws for the section. It outlives nothing: once
// the workspace is gone, refresh and go do nothing and the snapshot reads as empty.
class SectionContext
{
public:
    SectionContext(WorkspaceState& workspace, SectionId section, std::function<QWidget*(QWidget*)> header = {});

    [[nodiscard]] SectionId section() const { return m_section; }
    [[nodiscard]] SalesApi& api() const;
    [[nodiscard]] const Json& snapshot() const;
    [[nodiscard]] Json user() const;
    [[nodiscard]] bool owner() const;
    [[nodiscard]] bool can(const QString& key, bool fallback = true) const;
    [[nodiscard]] QCoro::Task<void> refresh() const;
    void go(SectionId section, std::optional<QString> subSection = std::nullopt) const;
    // The section header, or nullptr for a section that has none.
    [[nodiscard]] QWidget* header(QWidget* parent) const;
    // The opened workspace itself, for the pages that draw from its derived lists and signals.
    [[nodiscard]] WorkspaceState& workspace() const;

private:
    QPointer<WorkspaceState> m_workspace;
    SectionId m_section;
    std::function<QWidget*(QWidget*)> m_header;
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
    SectionFrame frame = SectionFrame::whole;
    // The line under the title of the section header; no header while empty.
    QString tagline;
    std::function<SectionBadge(const WorkspaceState&)> badge;
    // A sub-menu under the entry, shown while `menuShown` says so.
    std::function<bool(const WorkspaceState&)> menuShown;
    std::function<std::vector<SectionMenuEntry>(const WorkspaceState&)> menu;
    // Room below the entry in the navigation.
    int gapAfter = 5;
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

// Whether the section is listed, and whether its page may be shown, for this user.
[[nodiscard]] bool sectionListed(const Section& section, const WorkspaceState& state);
[[nodiscard]] bool sectionAllowed(const Section& section, const WorkspaceState& state);
