#pragma once

#include <QDialog>
#include <QCoro/QCoroTask>

// "Save this change online?": asked before an online save while automatic
// online saving is off. Accepted means "Save online"; any other close keeps
// the change unsaved.
class SaveOnlineQuestion : public QDialog
{
    Q_OBJECT

public:
    explicit SaveOnlineQuestion(QWidget* parent);

    // Shows the question over `parent` and answers when it closes; a question
    // that goes away with its parent answers false.
    static QCoro::Task<bool> ask(QWidget* parent);
};
