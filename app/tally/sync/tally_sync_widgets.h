#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

class QLabel;

// The rounded cards of the sync bar and its queue: a fill, a hairline border, a radius.
class SyncCard : public QFrame
{
public:
    SyncCard(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);
    void setBorder(const QColor& border);
    [[nodiscard]] QColor border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

// A wrapped, selectable line of text in a colour and font.
[[nodiscard]] QLabel* syncText(const QString& text, const QColor& colour, const QFont& font, QWidget* parent);
