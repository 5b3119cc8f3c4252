#pragma once

#include <QScrollArea>

// A scroll area without frame or background of its own: what lies under it shows through (a
// panel's tint, a card's white and its rounded corners). It resizes its widget to fit.
class ClearScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ClearScrollArea(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
