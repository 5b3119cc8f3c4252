#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class SalesApi;

// A photo file the user chose: its own name and bytes.
struct ChosenPhoto
{
    QString filename;
    QByteArray bytes;
};

// What the panel asks the user; tests answer instead of the dialogs.
struct PublicationPrompts
{
    // The file (none: cancelled); throws the failure's text.
    std::function<QCoro::Task<std::optional<ChosenPhoto>>()> file;
    // The photo's name (none: cancelled).
    std::function<QCoro::Task<std::optional<QString>>(ChosenPhoto photo)> name;
    // Whether to delete (none: no) and, when offered, the drive choice.
    std::function<QCoro::Task<std::optional<bool>>(bool offerDrive, bool driveTicked)> confirmDelete;
};

// The saved photo's state with the accounting package: the last publication answer, the
// refresh and the actions, one at a time. A successful refresh clears an earlier failure.
class PhotoPublicationState : public QObject
{
    Q_OBJECT

public:
    PhotoPublicationState(SalesApi& api, QString articleId, std::optional<QString> photoVersion, QString articleName,
                          std::function<void(const Json&)> onChange, QObject* parent = nullptr);

    [[nodiscard]] const Json& state() const { return m_state; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] const std::optional<QString>& photoVersion() const { return m_photoVersion; }
    void setPhotoVersion(std::optional<QString> version) { m_photoVersion = std::move(version); }
    [[nodiscard]] bool pending() const;
    [[nodiscard]] bool flag(const char* key) const;
    [[nodiscard]] bool can(const char* key) const;
    // "3 drive files deleted · 2 shared files kept."; none without `filesDeleted`.
    [[nodiscard]] std::optional<QString> deletedLine() const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> savePhoto(PublicationPrompts prompts);
    QCoro::Task<void> deletePhoto(PublicationPrompts prompts);
    QCoro::Task<void> setAutomatic(bool automatic);
    QCoro::Task<void> syncNow();
    QCoro::Task<void> cancelPending();

signals:
    void changed();

private:
    QCoro::Task<void> act(std::function<QCoro::Task<void>()> action);
    [[nodiscard]] QString route() const;

    QPointer<SalesApi> m_api;
    QString m_articleId;
    std::optional<QString> m_photoVersion;
    QString m_articleName;
    std::function<void(const Json&)> m_onChange;
    Json m_state = Json::object();
    bool m_loading = false;
    bool m_busy = false;
    std::optional<QString> m_failure;
};

// The detail panel's block of the saved photo: add, change or delete it and follow its
// publication, polling every 4 seconds while a job is pending.
class PhotoPublicationPanel : public QWidget
{
    Q_OBJECT

public:
    PhotoPublicationPanel(SalesApi& api, QString articleId, std::optional<QString> photoVersion, QString articleName,
                          std::function<void(const Json&)> onChange, QWidget* parent = nullptr);

    [[nodiscard]] PhotoPublicationState& state() { return *m_state; }
    void setPrompts(PublicationPrompts prompts) { m_prompts = std::move(prompts); }
    [[nodiscard]] QPushButton* photoButton() const { return m_photo; }
    [[nodiscard]] QPushButton* deleteButton() const { return m_delete; }
    [[nodiscard]] QPushButton* syncButton() const { return m_sync; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QCheckBox* automaticSwitch() const { return m_automatic; }
    [[nodiscard]] QLabel* messageLine() const { return m_message; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }

private:
    void refresh();
    void tick();

    PhotoPublicationState* m_state;
    PublicationPrompts m_prompts;
    QTimer m_poll;
    QCheckBox* m_automatic;
    QLabel* m_automaticNote;
    QPushButton* m_photo;
    QLabel* m_filename;
    QPushButton* m_delete;
    QPushButton* m_sync;
    NabruProgress* m_progress;
    QLabel* m_message;
    QLabel* m_deleted;
    QLabel* m_path;
    QPushButton* m_cancel;
    QLabel* m_failure;
};
