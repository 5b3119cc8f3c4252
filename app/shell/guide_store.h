#pragma once

#include "api/json.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <set>

// What the guided tour remembers for one workspace user.
struct GuideProgress
{
    bool skipped = false;
    // Ordered by character code, which is the order the file lists them in.
    std::set<QString> completed;

    // {"version":2,"skipped":…,"completed":[…sorted…]}
    [[nodiscard]] Json toJson() const;
    // Anything but a version 2 object gives an empty progress.
    [[nodiscard]] static GuideProgress fromJson(const Json& value);

    bool operator==(const GuideProgress&) const = default;
};

// The progress file of one workspace user. Reading and writing run off the interface thread.
class FileGuideStore
{
public:
    explicit FileGuideStore(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return m_path; }

    // A missing, unreadable or malformed file gives an empty progress.
    [[nodiscard]] QCoro::Task<GuideProgress> read() const;
    // Replaces the file in one step; throws std::runtime_error when it could not.
    [[nodiscard]] QCoro::Task<void> write(GuideProgress progress) const;

private:
    QString m_path;
};
