/*
 * Sends a batch of picked image files to the server as extra photos of one article.
 * uploadExtraPhotosDialog picks the files and opens the dialog, whose label texts go to
 * ExtraPhotoUpload::run; that posts file after file and emits changed(), on which the dialog
 * redraws its fields, bar and buttons from the upload's state. The cursor m_next ties the two
 * together: files below it are stored, and a later run goes on from it. The upload is a child of
 * the dialog and dies with it, so after a co_await a QPointer taken beforehand is checked before
 * members are used again.
 */
#include "photos_barcodes/extra_photo_upload.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "photos_barcodes/item_photos.h"
#include "photos_barcodes/photo_load.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 480;
constexpr int kPreview = 56;
constexpr qreal kPreviewRadius = 8;
constexpr int kLabelLimit = 80;
constexpr int kDefaultLimit = 40;

// The picked file's own picture, cropped to fill the square.
class FilePreview : public QWidget
{
public:
    explicit FilePreview(const QByteArray& bytes)
    {
        setFixedSize(kPreview, kPreview);
        // Decoded at the screen's real pixels so that it stays sharp: 56 logical pixels at a ratio
        // of 1.5 ask for 84.
        m_image = decodePhoto(bytes, QSize(kPreview, kPreview) * devicePixelRatioF(), PhotoFit::cover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kPreviewRadius, kPreviewRadius);
        painter.setClipPath(clip);
        painter.fillRect(rect(), tone(Palette::photoWell));
        // With a null image the tile keeps just the fill drawn above.
        if (!m_image.isNull()) painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

}  // namespace

// Only the part after the last dot goes, and a run of joins becomes one blank: "navy_-blue.v2.jpg"
// gives "navy blue.v2". A name left empty or longer than 40 characters gives way to the number;
// position counts from 0, so with 2 additional photos the first file becomes "Colour 3".
QString defaultPhotoLabel(const QString& filename, int additionalPhotos, int position)
{
    QString name = filename;
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    name.remove(extension);
    static const QRegularExpression joins(QStringLiteral("[_-]+"));
    name = name.replace(joins, QStringLiteral(" ")).trimmed();
    if (!name.isEmpty() && name.size() <= kDefaultLimit) return name;
    return QStringLiteral("Colour %1").arg(additionalPhotos + position + 1);
}

ExtraPhotoUpload::ExtraPhotoUpload(SalesApi& api, QString articleId, std::vector<PickedFile> files, QObject* parent)
    : QObject(parent), m_api(&api), m_articleId(std::move(articleId)), m_files(std::move(files))
{
    // Ids are made here and not in run(), so a file sent again after a failure carries the id of
    // its first attempt.
    for (size_t i = 0; i < m_files.size(); ++i) m_requestIds << requestId();
}

QCoro::Task<bool> ExtraPhotoUpload::run(QStringList labels)
{
    // A call during a running upload returns false at once and leaves the error as it is, so false
    // alone does not mean that a file failed.
    if (m_busy || !m_api) co_return false;
    const QPointer<ExtraPhotoUpload> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();
    const QString path = QStringLiteral("/catalogue/items/") + pathSegment(m_articleId) + QStringLiteral("/photos");
    try {
        // m_next moves only after the answer has come. If the second of three files throws, it
        // stays at 1, and the next run begins with that file.
        while (m_next < count()) {
            const PickedFile& file = m_files[size_t(m_next)];
            const QString name = file.filename.isEmpty() ? QStringLiteral("photo-%1.jpg").arg(m_next + 1) : file.filename;
            Json body{{"data", file.bytes.toBase64().toStdString()}, {"filename", us(name)}};
            // Labels go by the file's index in the whole batch, so a retry must pass the full list
            // again, stored files included; an index past its end counts as an empty label.
            const QString label = m_next < labels.size() ? labels[m_next].trimmed() : QString();
            if (!label.isEmpty()) body["label"] = us(label);
            body["deferSync"] = true;
            body["requestId"] = us(m_requestIds[m_next]);
            co_await m_api->call(path, QStringLiteral("POST"), std::move(body));
            if (!self) co_return false;
            ++m_next;
            emit changed();
        }
    } catch (const std::exception& failure) {
        // The failed call may also end after the dialog is gone, hence the same check before the
        // error is kept.
        if (!self) co_return false;
        m_error = failureText(failure);
    }
    // Reached after success and failure alike; it has to come before changed(), or the dialog
    // would stay locked.
    m_busy = false;
    // Told once for the batch: a run that stops halfway says nothing, and the retry that stores
    // the last file does.
    if (done() && m_api) m_api->notifyWorkspaceChanged();
    emit changed();
    co_return done();
}

// The title can still count the files because the base class is initialised before m_upload, which
// takes the vector over.
ExtraPhotoUploadDialog::ExtraPhotoUploadDialog(SalesApi& api, const Json& article, std::vector<PickedFile> files,
                                               QWidget* window)
    : DialogFrame(QStringLiteral("Add %1 colour photo%2").arg(files.size()).arg(files.size() == 1 ? QString() : QStringLiteral("s")),
                  QString(), new QWidget, nullptr, window),
      m_upload(new ExtraPhotoUpload(api, textAt(article, "id"), std::move(files), this))
{
    setObjectName(QStringLiteral("extra-photo-upload"));
    setBarrierDismissible(false);
    setPreferredWidth(kDialogWidth);
    const int n = m_upload->count();
    // The main photo is left out, so the suggested numbers go on after the extra photos the
    // article already has.
    int additional = 0;
    for (const Json& entry : itemPhotosList(article))
        if (!isMainPhoto(entry)) ++additional;

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);
    for (int i = 0; i < n; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Space::m);
        row->addWidget(new FilePreview(m_upload->file(i).bytes), 0, Qt::AlignTop);
        auto* field = input(QStringLiteral("Colour / variant label #%1").arg(i + 1),
                            {.hint = QStringLiteral("e.g. Navy Blue, Back View")});
        field->setObjectName(QStringLiteral("upload-label-%1").arg(i));
        field->lineEdit()->setMaxLength(kLabelLimit);
        field->setText(defaultPhotoLabel(m_upload->file(i).filename, additional, i));
        row->addWidget(field, 1);
        column->addLayout(row);
        m_labels.push_back(field);
    }
    m_progress = new NabruProgress;
    m_progress->setObjectName(QStringLiteral("upload-progress"));
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("upload-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label), 1.3);
    column->addWidget(m_error);
    column->addStretch();

    m_cancel = textButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("upload-cancel"));
    m_send = filledButton(QString());
    m_send->setObjectName(QStringLiteral("upload-send"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    auto* actions = new DialogActions;
    actions->add(m_cancel);
    actions->add(m_send);
    setActions(actions);
    connect(m_upload, &ExtraPhotoUpload::changed, this, &ExtraPhotoUploadDialog::refresh);
    // Must stay last: it touches the fields, bar, error label and buttons made above.
    refresh();
}

// Closes the dialog only when everything is stored. After a failure it stays open with the error
// shown, and the same button starts the retry.
QCoro::Task<void> ExtraPhotoUploadDialog::send()
{
    QStringList labels;
    for (InputField* field : m_labels) labels << field->text();
    const QPointer<ExtraPhotoUploadDialog> self(this);
    const bool stored = co_await m_upload->run(std::move(labels));
    if (self && stored) accept();
}

void ExtraPhotoUploadDialog::refresh()
{
    const bool busy = m_upload->busy();
    const int n = m_upload->count();
    // Rows of stored files stay locked after a failure, since their labels are not sent again:
    // with 1 of 3 stored, the last two can be edited.
    for (int i = 0; i < int(m_labels.size()); ++i) m_labels[size_t(i)]->setEnabled(!busy && i >= m_upload->uploaded());
    m_progress->setVisible(busy);
    if (n > 0) m_progress->setValue(double(m_upload->uploaded()) / n);
    m_error->setVisible(m_upload->error().has_value());
    m_error->setText(m_upload->error().value_or(QString()));
    m_send->setText(busy ? QStringLiteral("Uploading…") : QStringLiteral("Upload %1").arg(n));
    m_send->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

// The article is taken by value because it is read only after the picker has returned. A picker
// failure is shown as a toast, while an empty choice ends silently; both give false.
QCoro::Task<bool> uploadExtraPhotosDialog(QWidget* context, SalesApi& api, Json article)
{
    const QPointer<QWidget> screen(context);
    std::vector<PickedFile> files;
    try {
        files = co_await pickMultiplePhotosPlatform();
    } catch (const std::exception& failure) {
        if (screen) toast(screen, failureText(failure));
        co_return false;
    }
    if (files.empty() || !screen) co_return false;
    const QPointer<ExtraPhotoUploadDialog> dialog =
        new ExtraPhotoUploadDialog(api, article, std::move(files), screen->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // The window that owns the dialog may have been destroyed during the wait, and the dialog with
    // it.
    if (!dialog) co_return false;
    dialog->deleteLater();
    co_return result == QDialog::Accepted;
}
