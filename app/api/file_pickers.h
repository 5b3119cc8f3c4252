#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct PickedFile
{
    QString filename;
    QByteArray bytes;
};

// The native open dialog; tests replace it. `filter` is in the
// "Label|*.a;*.b|Other|*.*" form.
class NativeFileDialog
{
public:
    struct Result
    {
        bool opened = true;  // false: the dialog could not be shown
        QStringList paths;   // empty: cancelled
    };
    virtual ~NativeFileDialog() = default;
    virtual QCoro::Task<Result> open(QString title, QString filter, bool multiple) = 0;
};

// The installed dialog; the platform's own (makeQtFileDialog) until one is set.
void setNativeFileDialog(std::shared_ptr<NativeFileDialog> dialog);
[[nodiscard]] std::shared_ptr<NativeFileDialog> nativeFileDialog();
[[nodiscard]] std::shared_ptr<NativeFileDialog> makeQtFileDialog();
// "Label|*.a;*.b|All files|*.*" to "Label (*.a *.b);;All files (*)".
[[nodiscard]] QString qtFilterFromWindowsForm(const QString& filter);

// Nothing when cancelled or the file vanished; throws ApiException on the
// size limit or when the dialog could not open, std::runtime_error when a
// chosen file cannot be read.
QCoro::Task<std::optional<PickedFile>> pickQuarnPackPlatform();
// Up to the first 12 chosen names, missing files skipped; empty when cancelled.
QCoro::Task<std::vector<PickedFile>> pickMultiplePhotosPlatform();

// Customer phone to WhatsApp digits; throws FormatError.
[[nodiscard]] QString whatsappPhone(const QString& phone);
