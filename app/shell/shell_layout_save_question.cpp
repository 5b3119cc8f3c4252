#include "shell/shell_layout_save_question.h"

#include "shell/kit_buttons.h"
#include "shell/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <optional>

namespace {

// Waits for the dialog's end, or for the dialog being destroyed. The waiting
// coroutine resumes from the event loop, never inside the dialog's signals.
struct DialogEnd
{
    QPointer<QDialog> dialog;
    std::optional<int> result;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;
    std::coroutine_handle<> waiting;

    bool await_ready() const { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiting = handle;
        finished = QObject::connect(dialog, &QDialog::finished, [this](int code) {
            result = code;
            wake();
        });
        destroyed = QObject::connect(dialog, &QObject::destroyed, [this] { wake(); });
    }
    int await_resume() const { return result.value_or(QDialog::Rejected); }

    void wake()
    {
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
        if (auto handle = std::exchange(waiting, {})) QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

}  // namespace

SaveOnlineQuestion::SaveOnlineQuestion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("save-online-question"));
    setWindowTitle(QStringLiteral("Save this change online?"));
    setModal(true);
    setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 24, 26, 20);
    column->setSpacing(14);
    column->addWidget(titleText(QStringLiteral("Save this change online?"), {.size = 22}, this));
    auto* text = bodyText(QStringLiteral("Automatic online saving is off. Confirm this save to update the business workspace "
                                         "on all devices. Cancelling keeps the change unsaved."),
                          this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    auto* keep = textButton(QStringLiteral("Keep editing"), this);
    keep->setObjectName(QStringLiteral("keep-editing"));
    auto* save = filledButton(QStringLiteral("Save online"), this);
    save->setObjectName(QStringLiteral("save-online"));
    actions->addWidget(keep);
    actions->addWidget(save);
    column->addLayout(actions);
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> SaveOnlineQuestion::ask(QWidget* parent)
{
    QPointer<QDialog> question = new SaveOnlineQuestion(parent);
    question->open();
    DialogEnd end{question};
    const int result = co_await end;
    if (question) question->deleteLater();
    co_return result == QDialog::Accepted;
}
