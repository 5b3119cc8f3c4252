#include "kit/kit_toast.h"

#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

constexpr auto kQueueName = "nabruToastQueue";
constexpr int kBottomMargin = Space::xxl;
constexpr int kSideMargin = Space::xxl;
constexpr int kMaxWidth = 560;
constexpr int kPadX = 18;
constexpr int kPadY = 14;
constexpr int kClearGap = Space::m;
constexpr auto kKeepClear = "nabruKeepClearOfNotices";

// The floating notice: light text on the dark green of tooltips, corners 16.
class Bubble : public QLabel
{
public:
    explicit Bubble(QWidget* parent) : QLabel(parent)
    {
        setWordWrap(true);
        setFont(nabruFont(kBodySize, Weight::medium));
        setContentsMargins(kPadX, kPadY, kPadX, kPadY);
        setTextColor(this, tone(Palette::surface));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Notice"));
    }

    // Shown wrapping at spaces only, so that a number like "QT/26-27/0001" stays on one line.
    void setNotice(const QString& text)
    {
        m_notice = text;
        setText(wrapAtSpacesOnly(text));
    }
    [[nodiscard]] QString notice() const { return m_notice; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        fillRounded(this, tone(Palette::tooltip), Radius::notice);
        QLabel::paintEvent(event);
    }

private:
    QString m_notice;
};

// Dialogs belong to the main window below them; notices go to that window so that they outlive
// the dialog that reported them.
QWidget* mainWindowOf(QWidget* screen)
{
    QWidget* window = screen->window();
    while (window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

}  // namespace

// Moves a shown notice when an area it keeps clear of appears, moves or changes its size.
class KeptClearWatch : public QObject
{
public:
    using QObject::QObject;

    static KeptClearWatch* instance()
    {
        static QPointer<KeptClearWatch> watch;
        if (!watch) watch = new KeptClearWatch(qApp);
        return watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto* area = qobject_cast<QWidget*>(watched);
        if (!area) return false;
        QWidget* window = mainWindowOf(area);
        auto* queue = window->findChild<ToastQueue*>(QString::fromLatin1(kQueueName), Qt::FindDirectChildrenOnly);
        if (queue && queue->m_bubble && queue->m_bubble->isVisible()) queue->place();
        return false;
    }
};

void keepClearOfNotices(QWidget* area)
{
    if (!area || area->property(kKeepClear).toBool()) return;
    area->setProperty(kKeepClear, true);
    if (KeptClearWatch* watch = KeptClearWatch::instance()) area->installEventFilter(watch);
}

void toast(QWidget* screen, const QString& text)
{
    if (!screen) return;
    if (ToastQueue* queue = ToastQueue::of(screen)) queue->post(text);
}

ToastQueue* ToastQueue::of(QWidget* screen)
{
    if (!screen) return nullptr;
    QWidget* window = mainWindowOf(screen);
    auto* queue = window->findChild<ToastQueue*>(QString::fromLatin1(kQueueName), Qt::FindDirectChildrenOnly);
    return queue ? queue : new ToastQueue(window);
}

ToastQueue::ToastQueue(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QString::fromLatin1(kQueueName));
    m_timer.setSingleShot(true);
    m_timer.setInterval(displayMs);
    connect(&m_timer, &QTimer::timeout, this, &ToastQueue::finish);
    window->installEventFilter(this);
}

void ToastQueue::post(const QString& text)
{
    m_waiting.append(text);
    if (!m_timer.isActive()) showNext();
}

QString ToastQueue::current() const
{
    return m_bubble && m_timer.isActive() ? static_cast<Bubble*>(m_bubble.data())->notice() : QString();
}

QLabel* ToastQueue::bubble() const
{
    return m_bubble;
}

QWidget* ToastQueue::host() const
{
    // While a dialog of this window is open the notice floats over the dialog.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && m_window && mainWindowOf(modal) == m_window) return modal;
    return m_window;
}

void ToastQueue::showNext()
{
    if (m_waiting.isEmpty() || !m_window) return;
    QWidget* target = host();
    if (m_host != target) {
        if (m_host) m_host->removeEventFilter(this);
        m_host = target;
        if (m_host != m_window) m_host->installEventFilter(this);
    }
    if (!m_bubble) m_bubble = new Bubble(target);
    else if (m_bubble->parentWidget() != target) m_bubble->setParent(target);
    static_cast<Bubble*>(m_bubble.data())->setNotice(m_waiting.takeFirst());
    place();
    m_bubble->show();
    m_bubble->raise();
    m_timer.start();
}

void ToastQueue::finish()
{
    if (m_bubble) m_bubble->hide();
    showNext();
}

void ToastQueue::place()
{
    if (!m_bubble || !m_host) return;
    const QSize area = m_host->size();
    const int width = std::max(0, std::min(kMaxWidth, area.width() - 2 * kSideMargin));
    // A wrapping label's own hint is narrower than its text: a short notice stays on one line.
    const QMargins pad = m_bubble->contentsMargins();
    const int natural = m_bubble->fontMetrics().horizontalAdvance(m_bubble->text()) + pad.left() + pad.right() + 1;
    const int bubbleWidth = std::min(width, natural);
    const int height = m_bubble->heightForWidth(bubbleWidth) > 0 ? m_bubble->heightForWidth(bubbleWidth) : m_bubble->sizeHint().height();
    m_bubble->setGeometry(clearOfMarkedAreas(
        QRect((area.width() - bubbleWidth) / 2, area.height() - kBottomMargin - height, bubbleWidth, height)));
}

QRect ToastQueue::clearOfMarkedAreas(QRect bubble) const
{
    QList<QRect> areas;
    for (QWidget* child : m_host->findChildren<QWidget*>()) {
        if (child == m_bubble || !child->property(kKeepClear).toBool() || !child->isVisible()) continue;
        // Through the screen: a dialog's area lies in a window of its own. What lies below the area
        // counts with it, so a notice never straddles the edge under an action row.
        const QPoint at = child->mapToGlobal(QPoint(0, 0)) - m_host->mapToGlobal(QPoint(0, 0));
        areas.append(QRect(at.x(), at.y(), child->width(), std::max(child->height(), m_host->height() - at.y())));
    }
    // From the lowest up, so a notice lifted over one area is checked against the next above it.
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) { return a.top() > b.top(); });
    for (const QRect& area : std::as_const(areas))
        if (bubble.intersects(area)) bubble.moveBottom(area.top() - kClearGap - 1);
    return bubble;
}

bool ToastQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize) place();
    // A dialog that closes takes its notice back down to the main window.
    if (watched == m_host && m_host != m_window && (event->type() == QEvent::Hide || event->type() == QEvent::Close) && m_bubble &&
        m_timer.isActive() && m_window) {
        m_host->removeEventFilter(this);
        m_host = m_window;
        m_bubble->setParent(m_window);
        place();
        m_bubble->show();
        m_bubble->raise();
    }
    if (watched == m_window && event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}
