#pragma once
// What the storage section's round trips against real stand-ins share: reading and editing
// customers through the services' own routes, finding a shown dialog, and the section shown as
// the settings page shows it.
#include "api/sales_api.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge.h"
#include "workspace_admin/storage/workspace_merge_state.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

namespace workspace_stand_in {

template <typename T>
T* shownTopLevel()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(top); found && found->isVisible()) return found;
    return nullptr;
}

inline Json answerOf(SalesApi& api, const QString& path, const QString& method = QStringLiteral("GET"),
                     Json body = nullptr)
{
    const auto answer = settle(api.call(path, method, std::move(body)));
    return answer.ok() ? *answer.value : Json();
}

// One field written through the customer route, from the version the side holds now.
inline bool editCustomer(SalesApi& api, const std::string& id, const std::string& field, const std::string& value)
{
    const Json current = answerOf(api, QStringLiteral("/customer-directory/") + qs(id));
    if (!current.is_object()) return false;
    const Json body{{"updatedAt", current.value("updatedAt", "")}, {field, value}};
    return settle(api.call(QStringLiteral("/leads/") + qs(id), QStringLiteral("PUT"), body)).ok();
}

inline std::string customerField(SalesApi& api, const std::string& id, const std::string& field)
{
    const Json customer = answerOf(api, QStringLiteral("/customer-directory/") + qs(id));
    return customer.is_object() ? jsonText(customer.value(field, Json())) : std::string("(missing)");
}

// The section at the top of the window, at its own height, as the settings page shows it.
inline std::unique_ptr<QWidget> showSection(QWidget& window, SalesApi& client, int& done,
                                            SharedWorkspaceSection*& section)
{
    auto holder = std::make_unique<QWidget>(&window);
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
    section = new SharedWorkspaceSection(client, [&done] { ++done; }, holder.get());
    column->addWidget(section);
    column->addStretch(1);
    holder->setGeometry(QRect(QPoint(), window.size()));
    holder->show();
    return holder;
}

// Opens the sync dialog from the section and starts the sync with the owner's account; the
// dialog, or null when none opened.
inline WorkspaceMerge* startSectionSync(SharedWorkspaceSection& section, const char* email, const char* password)
{
    section.findChild<QPushButton*>(QStringLiteral("workspace-storage-sync"))->click();
    if (!QTest::qWaitFor([] { return shownTopLevel<WorkspaceMerge>() != nullptr; }, kPatienceMs)) return nullptr;
    WorkspaceMerge* merge = shownTopLevel<WorkspaceMerge>();
    merge->emailField()->setText(QString::fromLatin1(email));
    merge->passwordField()->setText(QString::fromLatin1(password));
    merge->syncButton()->click();
    return merge;
}

// Waits until the sync asks for a choice, ends or fails; the conflict review shown, if any.
inline WorkspaceConflictReview* awaitConflictReview(WorkspaceMerge& merge, int waitMs)
{
    (void)QTest::qWaitFor(
        [&merge] {
            return shownTopLevel<WorkspaceConflictReview>() != nullptr || merge.state().error() || merge.state().done();
        },
        waitMs);
    return shownTopLevel<WorkspaceConflictReview>();
}

} // namespace workspace_stand_in
