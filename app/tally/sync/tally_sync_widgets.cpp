/*
 * Draws the rounded card and builds the text labels of the sync views, with colours and fonts
 * supplied by the caller.
 */
#include "tally/sync/tally_sync_widgets.h"

#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPainter>

SyncCard::SyncCard(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QFrame(parent), m_fill(fill), m_border(border), m_radius(radius)
{
}

void SyncCard::setBorder(const QColor& border)
{
    // An unchanged colour costs no repaint.
    if (border == m_border) return;
    m_border = border;
    update();
}

void SyncCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, Size::line));
    painter.setBrush(m_fill);
    // The pen is centred on the outline, so the half-pixel inset keeps a thin border inside the
    // widget: 100 by 40 draws as 99 by 39.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

QLabel* syncText(const QString& text, const QColor& colour, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(label, colour, font, 1.35);
    return label;
}
