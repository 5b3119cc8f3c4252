#include "crm_tools/employee_activity/activity_entry_list.h"

#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_setting_icons.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kBadge = 36;

// Three joined dots: the share mark the kit's sets lack.
void drawShare(QPainter& p)
{
    p.drawEllipse(QPointF(17, 6), 2.6, 2.6);
    p.drawEllipse(QPointF(7, 12), 2.6, 2.6);
    p.drawEllipse(QPointF(17, 18), 2.6, 2.6);
    p.drawLine(QPointF(9.3, 10.8), QPointF(14.7, 7.2));
    p.drawLine(QPointF(9.3, 13.2), QPointF(14.7, 16.8));
}

QFont titleFont() { return nabruFont(TextSize::body, Weight::bold); }
QFont subtitleFont() { return nabruFont(TextSize::small); }
QFont headerFont() { return nabruFont(TextSize::small, Weight::bold); }

} // namespace

QIcon activityIcon(const QString& name, const QColor& color)
{
    if (name == QLatin1String("share")) return drawnIcon(drawShare, color);
    if (name == QLatin1String("speech")) return sectionMark(name, color);
    return settingsIcon(name, color);
}

ActivityEntryList::ActivityEntryList(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

void ActivityEntryList::setRows(std::vector<ActivityRow> rows)
{
    m_rows = std::move(rows);
    measure();
    updateGeometry();
    update();
}

void ActivityEntryList::measure()
{
    const QFontMetrics title(titleFont());
    const QFontMetrics subtitle(subtitleFont());
    const QFontMetrics header(headerFont());
    m_headerHeight = Space::s + header.height() + Space::xs;
    m_cardHeight = std::max(kBadge, title.height() + Space::hair + subtitle.height()) + 2 * Space::m;
    m_headerTops.clear();
    m_cardTops.clear();
    int y = 0;
    for (const ActivityRow& row : m_rows) {
        if (y > 0) y += Space::s;
        m_headerTops.push_back(y);
        if (!row.dayHeader.isEmpty()) y += m_headerHeight;
        m_cardTops.push_back(y);
        y += m_cardHeight;
    }
    m_height = y;
    setFixedHeight(m_height);
}

QRect ActivityEntryList::cardRect(int index) const
{
    return QRect(0, m_cardTops[size_t(index)], width(), m_cardHeight);
}

int ActivityEntryList::textWidth() const
{
    return std::max(0, width() - 2 * Space::ml - kBadge - Space::m);
}

QString ActivityEntryList::shownTitle(int index) const
{
    return QFontMetrics(titleFont()).elidedText(m_rows[size_t(index)].title, Qt::ElideRight, textWidth());
}

QString ActivityEntryList::shownSubtitle(int index) const
{
    return QFontMetrics(subtitleFont()).elidedText(m_rows[size_t(index)].subtitle, Qt::ElideRight, textWidth());
}

QSize ActivityEntryList::sizeHint() const
{
    return {Size::nameMin, m_height};
}

QSize ActivityEntryList::minimumSizeHint() const
{
    return sizeHint();
}

const QPixmap& ActivityEntryList::badge(const QString& icon)
{
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_badgeRatio) {
        m_badges.clear();
        m_badgeRatio = ratio;
    }
    auto found = m_badges.find(icon);
    if (found != m_badges.end()) return *found;
    // The category's icon in primary green on a disc of primary green at 8 %.
    QPixmap image(QSize(kBadge, kBadge) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(Palette::primary, 0.08));
    painter.drawEllipse(QRectF(0, 0, kBadge, kBadge));
    const int inset = (kBadge - Size::mark) / 2;
    activityIcon(icon, tone(Palette::primary)).paint(&painter, QRect(inset, inset, Size::mark, Size::mark));
    painter.end();
    return *m_badges.insert(icon, image);
}

void ActivityEntryList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect shown = event->rect();
    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);
    const int texts = textWidth();
    // The first entry that ends below the top of what is shown.
    const auto first = std::upper_bound(m_cardTops.begin(), m_cardTops.end(), shown.top() - m_cardHeight);
    for (auto at = first; at != m_cardTops.end(); ++at) {
        const size_t i = size_t(at - m_cardTops.begin());
        if (m_headerTops[i] > shown.bottom()) break;
        const ActivityRow& row = m_rows[i];
        if (!row.dayHeader.isEmpty()) {
            painter.setFont(headerFont());
            painter.setPen(tone(Palette::muted));
            painter.drawText(QRect(Space::xxs, m_headerTops[i] + Space::s, width() - Space::xxs, m_headerHeight - Space::s),
                             Qt::AlignLeft | Qt::AlignTop, row.dayHeader);
        }
        const QRectF card = QRectF(cardRect(int(i))).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tone(Palette::border), Size::line));
        painter.setBrush(tone(Palette::surface));
        painter.drawRoundedRect(card, Radius::chip, Radius::chip);
        const int top = *at;
        painter.drawPixmap(Space::ml, top + Space::m, badge(row.icon));
        const int left = Space::ml + kBadge + Space::m;
        const int lines = titleMetrics.height() + (row.subtitle.isEmpty() ? 0 : Space::hair + subtitleMetrics.height());
        int y = top + (m_cardHeight - lines) / 2;
        painter.setFont(title);
        painter.setPen(tone(Palette::text));
        painter.drawText(QRect(left, y, texts, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(row.title, Qt::ElideRight, texts));
        if (row.subtitle.isEmpty()) continue;
        y += titleMetrics.height() + Space::hair;
        painter.setFont(subtitle);
        painter.setPen(tone(Palette::muted));
        painter.drawText(QRect(left, y, texts, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(row.subtitle, Qt::ElideRight, texts));
    }
}

void ActivityEntryList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ScreenChangeInternal) {
        m_badges.clear();
        measure();
    }
}
