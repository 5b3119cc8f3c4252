/*
 * Builds a card with a text and two buttons as a child of a window and keeps it centred near the
 * bottom edge. An event filter on the window places it again at each resize. Either button hides
 * the card and schedules its deletion, so a caller that keeps the returned pointer has to expect
 * it to go.
 */
#include "workspace_admin/updates/update_notice.h"

#include "kit/kit_buttons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kMaxWidth = 560;
constexpr int kMargin = Space::xxl;

}  // namespace

UpdateNotice* UpdateNotice::show(QWidget* screen, const QString& text, const QString& actionText,
                                 std::function<void()> action)
{
    if (!screen || !screen->window()) return nullptr;
    // The window becomes the parent, not the screen, so the notice outlives a screen that is
    // closed and goes with the window at the latest.
    auto* notice = new UpdateNotice(screen->window(), text, actionText, std::move(action));
    notice->place();
    // The static show() hides the inherited one, so the base class has to be named.
    notice->QWidget::show();
    notice->raise();
    return notice;
}

UpdateNotice::UpdateNotice(QWidget* host, const QString& text, const QString& actionText,
                           std::function<void()> action)
    : QWidget(host)
{
    setObjectName(QStringLiteral("update-notice"));
    setAccessibleName(QStringLiteral("Notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Space::lg, Space::sm, Space::s, Space::sm);
    row->setSpacing(Space::s);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setFont(nabruFont(kBodySize, Weight::medium));
    setTextColor(m_text, tone(Palette::text));
    row->addWidget(m_text, 1);
    m_action = filledButton(actionText, this);
    m_action->setObjectName(QStringLiteral("update-notice-action"));
    row->addWidget(m_action);
    m_close = textButton(QStringLiteral("Dismiss"), this);
    m_close->setObjectName(QStringLiteral("update-notice-dismiss"));
    row->addWidget(m_close);

    connect(m_close, &QPushButton::clicked, this, [this] {
        hide();
        // The button is a child of the notice and still emitting its signal here, so the deletion
        // has to wait for the event loop.
        deleteLater();
    });
    connect(m_action, &QPushButton::clicked, this, [this, action = std::move(action)] {
        hide();
        deleteLater();
        // The notice is hidden but not yet deleted, which keeps the captured action alive while it
        // runs.
        if (action) action();
    });
    host->installEventFilter(this);
}

QString UpdateNotice::text() const
{
    return m_text->text();
}

void UpdateNotice::place()
{
    QWidget* host = parentWidget();
    if (!host) return;
    // In a window 1000 wide, when the margins leave room for the full 560, the left edge is at
    // (1000 - 560) / 2 = 220.
    const int width = std::min(kMaxWidth, host->width() - 2 * kMargin);
    // The wrapped text needs more height as the card narrows; the size hint is the lower bound.
    const int height = std::max(heightForWidth(width), sizeHint().height());
    setGeometry((host->width() - width) / 2, host->height() - kMargin - height, width, height);
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void UpdateNotice::paintEvent(QPaintEvent*)
{
    // A white card with a hairline edge: it stays over the page until it is answered, and its
    // buttons keep the kit's own colours.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tone(Palette::hoverBorder), Size::line));
    painter.setBrush(tone(Palette::surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::notice, Radius::notice);
}
