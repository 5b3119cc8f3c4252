/*
 * Gives section pages guarded access to the workspace and keeps the sorted list of registered
 * sections. A context holds the workspace weakly and tests it before most calls, so copies kept in
 * lambdas do not prolong its life. What a section keeps, and which sub-menu entry it shows, also
 * depends on its entry in the registry, which is looked up by id on each call. Change handlers
 * filter the workspace's signals down to the context's own section.
 */
#include "kit/section_registry.h"

#include "api/workspace_state.h"

#include <algorithm>

SectionContext::SectionContext(WorkspaceState& workspace, SectionId section, std::function<QWidget*(QWidget*)> header)
    : m_workspace(&workspace), m_section(section), m_header(std::move(header)),
      m_ownState(std::make_shared<Json>(Json::object()))
{
}

SalesApi& SectionContext::api() const
{
    return m_workspace->api();
}

const Json& SectionContext::snapshot() const
{
    // Static, because the caller gets a reference that must stay valid after this call returns.
    static const Json empty = Json::object();
    return m_workspace ? m_workspace->data() : empty;
}

quint64 SectionContext::snapshotVersion() const
{
    return m_workspace ? m_workspace->snapshotVersion() : 0;
}

Json SectionContext::user() const
{
    return m_workspace ? m_workspace->user() : Json::object();
}

bool SectionContext::owner() const
{
    return m_workspace && m_workspace->owner();
}

bool SectionContext::can(Right right, Unloaded unloaded) const
{
    return m_workspace && m_workspace->can(right, unloaded);
}

bool SectionContext::alive() const
{
    return m_workspace && m_workspace->alive();
}

QCoro::Task<void> SectionContext::refresh() const
{
    // The copy lives in the coroutine's own frame, so nothing after a suspension has to read this
    // context, which may be gone by then.
    const QPointer<WorkspaceState> workspace = m_workspace;
    if (workspace && workspace->alive()) co_await workspace->refresh();
}

QCoro::Task<void> SectionContext::reopen() const
{
    const QPointer<WorkspaceState> workspace = m_workspace;
    if (workspace && workspace->alive()) co_await workspace->reopen();
}

void SectionContext::go(SectionId section, std::optional<QString> subSection) const
{
    if (m_workspace && m_workspace->alive()) m_workspace->go(section, std::move(subSection));
}

void SectionContext::setPendingOrderApprovals(qint64 count) const
{
    if (m_workspace && m_workspace->alive()) m_workspace->setPendingOrderApprovals(Json(count));
}

QWidget* SectionContext::header(QWidget* parent) const
{
    return m_header && m_workspace ? m_header(parent) : nullptr;
}

void SectionContext::onSnapshotChanged(QObject* receiver, std::function<void()> react) const
{
    if (m_workspace) QObject::connect(m_workspace.data(), &WorkspaceState::snapshotChanged, receiver, std::move(react));
}

bool SectionContext::keepsState() const
{
    // A section that is not registered, or was removed since, keeps nothing.
    const Section* registered = sectionRegistry().find(m_section);
    return m_workspace && registered && registered->keepsState;
}

Json& SectionContext::keptState() const
{
    // The fallback map is shared by all copies of this context. The answer can change from the
    // workspace's map to that one between calls, so ask again rather than hold the reference.
    return keepsState() ? m_workspace->keptState(m_section) : *m_ownState;
}

QObject* SectionContext::keptObject() const
{
    return keepsState() ? m_workspace->keptObject(m_section) : nullptr;
}

QWidget* SectionContext::floatingControl() const
{
    return m_workspace ? m_workspace->floatingControl(m_section) : nullptr;
}

void SectionContext::setFloatingControl(QWidget* control) const
{
    if (alive()) m_workspace->setFloatingControl(m_section, control);
}

void SectionContext::onFloatingControlChanged(QObject* receiver, std::function<void(QWidget*)> follow) const
{
    if (!m_workspace) return;
    // The handler captures the pointer and the id instead of `this`, since the connection may
    // outlast this context. The signal names only a section, so the control is read back from the
    // workspace.
    const QPointer<WorkspaceState> workspace = m_workspace;
    const SectionId own = m_section;
    QObject::connect(m_workspace.data(), &WorkspaceState::floatingControlChanged, receiver,
                     [workspace, own, follow = std::move(follow)](SectionId section) {
                         if (section == own && workspace) follow(workspace->floatingControl(own));
                     });
}

QString SectionContext::subSection() const
{
    const Section* registered = sectionRegistry().find(m_section);
    return m_workspace && registered ? chosenSubSection(*registered, *m_workspace) : QString();
}

void SectionContext::setSubSection(const QString& key) const
{
    if (alive()) m_workspace->setSubSection(m_section, key);
}

void SectionContext::onSubSectionChanged(QObject* receiver, std::function<void(const QString&)> follow) const
{
    if (!m_workspace) return;
    // A whole copy is captured because subSection() needs both the workspace and the section id;
    // its weak pointer still lets the workspace go.
    const SectionContext context = *this;
    QObject::connect(m_workspace.data(), &WorkspaceState::subSectionChanged, receiver,
                     [context, follow = std::move(follow)](SectionId section) {
                         if (section == context.section() && context.alive()) follow(context.subSection());
                     });
}

void SectionRegistry::add(Section section)
{
    if (find(section.id))
        qFatal("Section %d is registered twice", sectionNumber(section.id));
    // Finds the first section with a greater place, so equal places keep their order of
    // registration. With places 10, 20 and 20 listed, a new 20 goes last and a 15 goes second.
    const auto at = std::upper_bound(m_sections.begin(), m_sections.end(), section.place,
                                     [](int place, const Section& other) { return place < other.place; });
    m_sections.insert(at, std::move(section));
}

void SectionRegistry::remove(SectionId id)
{
    std::erase_if(m_sections, [id](const Section& section) { return section.id == id; });
}

const Section* SectionRegistry::find(SectionId id) const
{
    const auto it =
        std::find_if(m_sections.begin(), m_sections.end(), [id](const Section& section) { return section.id == id; });
    // Points into the vector, so the result holds only until the next add() or remove().
    return it == m_sections.end() ? nullptr : &*it;
}

SectionRegistry& sectionRegistry()
{
    // Built on the first call, so it does not depend on the order in which other statics are set
    // up.
    static SectionRegistry registry;
    return registry;
}

bool sectionListed(const Section& section, const WorkspaceState& state)
{
    // Calling an empty std::function throws, so the test for one has to come first.
    return !section.listed || section.listed(state);
}

bool sectionAllowed(const Section& section, const WorkspaceState& state)
{
    return !section.allowed || section.allowed(state);
}

QString chosenSubSection(const Section& section, const WorkspaceState& state)
{
    // A stored choice wins without the menu being built or checked. With no choice and entries
    // keyed "open" and "done", the result is "open"; an empty menu gives an empty key.
    if (QString chosen = state.subSection(section.id); !chosen.isEmpty() || !section.menu) return chosen;
    const std::vector<SectionMenuEntry> entries = section.menu(state);
    return entries.empty() ? QString() : entries.front().key;
}
