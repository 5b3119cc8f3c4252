/*
 * Adds Cancel and a confirming button to a prepared dialog, opens it and waits for it to close
 * before reporting the answer.
 */
#include "photos_barcodes/photo_question.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"

#include <QPushButton>

QCoro::Task<bool> askedYes(QPointer<DialogFrame> frame, QString action)
{
    if (!frame) co_return false;
    auto* cancel = textButton(QStringLiteral("Cancel"));
    auto* yes = filledButton(action);
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, frame, &QDialog::accept);
    auto* actions = new DialogActions;
    actions->add(cancel);
    actions->add(yes);
    frame->setActions(actions);
    frame->open();
    const int result = co_await dialogFinished(frame);
    // The QPointer is tested again because a frame destroyed while the question was open counts as
    // no.
    co_return frame && result == QDialog::Accepted;
}
