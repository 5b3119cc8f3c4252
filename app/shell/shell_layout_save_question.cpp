/*
 * Asks for consent to an online save in a modal dialog and turns the way it closes into a bool for
 * a coroutine. Both buttons end in the standard accept or reject, so code outside can also answer
 * "no" by rejecting an open question.
 */
#include "shell/shell_layout_save_question.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

SaveOnlineQuestion::SaveOnlineQuestion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("save-online-question"));
    setWindowTitle(QStringLiteral("Save this change online?"));
    setModal(true);
    setMaximumWidth(Size::questionWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Space::xxl2, Space::xxl, Space::xxl2, Space::xl);
    column->setSpacing(Space::ml);
    column->addWidget(titleText(QStringLiteral("Save this change online?"), {.size = TextSize::dialogTitle}, this));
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
    // Escape also ends in `reject`, so it gives the same answer as this button.
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> SaveOnlineQuestion::ask(QWidget* parent)
{
    // The parent can be destroyed while the coroutine waits and takes the dialog with it; the
    // guarded pointer then turns null and the clean-up below is skipped.
    QPointer<QDialog> question = new SaveOnlineQuestion(parent);
    // `open` returns at once, so the wait happens in the coroutine and not in a nested event loop.
    question->open();
    const int result = co_await dialogFinished(question);
    if (question) question->deleteLater();
    co_return result == QDialog::Accepted;
}
