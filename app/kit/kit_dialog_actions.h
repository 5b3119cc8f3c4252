#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

// The buttons of a dialog's action row, left to right in the order added, 10 apart; the dialog
// puts the row at its bottom right.
class DialogActions : public QWidget
{
    Q_OBJECT

public:
    explicit DialogActions(QWidget* parent = nullptr);

    // Adds the button at the end of the row and answers it.
    QPushButton* add(QPushButton* button);

private:
    QHBoxLayout* m_row;
};
