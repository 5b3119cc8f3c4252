#pragma once

// Showing prepared card files to the user so they can be handed on: the desktop file manager
// opens their folder with the files selected, or, where no file manager answers, the folder
// itself opens. "Shown" means only that the desktop was asked; nothing is known of what follows.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>

namespace host {

class ShareSheet
{
public:
    using Done = std::function<void(bool asked)>;

    virtual ~ShareSheet() = default;

    // Asks the desktop to show the files; `done` runs once, later, on this thread.
    virtual void show(const QStringList& paths, Done done) = 0;

    // Whether something on the desktop can show files for a window. Waits for the desktop's
    // answer, so only for a caller without an interface to keep alive.
    [[nodiscard]] virtual bool available() = 0;
};

inline constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
inline constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";
inline constexpr const char* fileManagerInterface = "org.freedesktop.FileManager1";

class FileManagerShareSheet : public QObject, public ShareSheet
{
    Q_OBJECT

public:
    explicit FileManagerShareSheet(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // Calls still waiting for the file manager are answered "not asked".
    ~FileManagerShareSheet() override;

    void show(const QStringList& paths, Done done) override;
    [[nodiscard]] bool available() override;

private:
    void finish(quint64 id, bool asked);

    QDBusConnection m_bus;
    quint64 m_lastId = 0;
    std::map<quint64, Done> m_waiting;
};

// The folder of the files, opened by the desktop; false when nothing would open it.
[[nodiscard]] bool openContainingFolder(const QStringList& paths);

} // namespace host
