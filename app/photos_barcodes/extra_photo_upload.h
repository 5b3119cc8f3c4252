#pragma once

#include "api/file_pickers.h"
#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class InputField;
class NabruProgress;
class QLabel;
class QPushButton;
class SalesApi;

// A picked file's label before the user edits it: its name without the extension, underscores
// and hyphens as blanks, else "Colour <additional photos + position + 1>".
[[nodiscard]] QString defaultPhotoLabel(const QString& filename, int additionalPhotos, int position);

// The upload of the picked files, one request at a time, each under its own requestId kept for
// the dialog's life. A failure stops the run; the next run starts at the file that failed, so
// the files already stored are not sent again.
class ExtraPhotoUpload : public QObject
{
    Q_OBJECT

public:
    ExtraPhotoUpload(SalesApi& api, QString articleId, std::vector<PickedFile> files, QObject* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_files.size()); }
    [[nodiscard]] int uploaded() const { return m_next; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool done() const { return m_next == count(); }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const PickedFile& file(int i) const { return m_files[size_t(i)]; }

    // Sends the files not stored yet with their labels (trimmed; an empty one sends none). True
    // when every file is stored.
    QCoro::Task<bool> run(QStringList labels);

signals:
    void changed();

private:
    QPointer<SalesApi> m_api;
    QString m_articleId;
    std::vector<PickedFile> m_files;
    QStringList m_requestIds;
    int m_next = 0;
    bool m_busy = false;
    std::optional<QString> m_error;
};

// "Add <n> colour photos": a preview and a label per file, the progress and the failure.
class ExtraPhotoUploadDialog : public DialogFrame
{
    Q_OBJECT

public:
    ExtraPhotoUploadDialog(SalesApi& api, const Json& article, std::vector<PickedFile> files, QWidget* window);

    [[nodiscard]] ExtraPhotoUpload& upload() { return *m_upload; }
    [[nodiscard]] const std::vector<InputField*>& labels() const { return m_labels; }
    [[nodiscard]] QPushButton* uploadButton() const { return m_send; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QLabel* errorLabel() const { return m_error; }
    QCoro::Task<void> send();

private:
    void refresh();

    ExtraPhotoUpload* m_upload;
    std::vector<InputField*> m_labels;
    NabruProgress* m_progress;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

// Picks up to 12 photos and uploads them with their labels; true only when every one is stored.
QCoro::Task<bool> uploadExtraPhotosDialog(QWidget* context, SalesApi& api, Json article);
