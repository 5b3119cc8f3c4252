#include "api/file_pickers.h"

#include <QApplication>
#include <QFileDialog>
#include <QCoro/QCoroSignal>

namespace {

// The platform's open dialog, shown without blocking the event loop.
class QtFileDialog final : public NativeFileDialog
{
public:
    QCoro::Task<Result> open(QString title, QString filter, bool multiple) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) co_return Result{false, {}};
        // No parent: a closing window must not delete the dialog under this frame.
        auto* dialog = new QFileDialog(nullptr, title);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setNameFilter(qtFilterFromWindowsForm(filter));
        dialog->open();
        if (!dialog->isVisible()) {
            dialog->deleteLater();
            co_return Result{false, {}};
        }
        const auto code = co_await qCoro(dialog, &QFileDialog::finished);
        Result result;
        if (code == QDialog::Accepted) result.paths = dialog->selectedFiles();
        dialog->deleteLater();
        co_return result;
    }
};

} // namespace

std::shared_ptr<NativeFileDialog> makeQtFileDialog()
{
    return std::make_shared<QtFileDialog>();
}
