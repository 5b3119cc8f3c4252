/*
 * Swaps pages in a layout and fades a fresh one in by thinning a ground-coloured cover laid over
 * it. setChild() places the page and starts the animation, whose values drive the cover.
 * finishFade() hides the cover and puts the opacity back to 1, both at the natural end and when a
 * fade is called off.
 */
#include "kit/motion_transition.h"

#include "kit/motion.h"
#include "kit/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

// The ground over a fading page, as opaque as the page is not yet.
class NabruPageTransition::Cover : public QWidget
{
public:
    explicit Cover(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setPageOpacity(qreal opacity)
    {
        // A page opacity of 0.25 gives a cover of 0.75, so the ground is drawn at three quarters
        // of its own alpha.
        m_cover = 1.0 - opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QColor ground = tone(Palette::page);
        ground.setAlphaF(float(ground.alphaF() * m_cover));
        QPainter(this).fillRect(event->rect(), ground);
    }

private:
    qreal m_cover = 1.0;
};

NabruPageTransition::NabruPageTransition(int durationMs, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_fade.setDuration(durationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(Motion::easeOutCubic());
    m_cover = new Cover(this);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_cover->isVisible()) return;
        m_opacity = value.toReal();
        m_cover->setPageOpacity(m_opacity);
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &NabruPageTransition::finishFade);
    connect(&MotionSettings::instance(), &MotionSettings::reducedMotionChanged, this, [this](bool reduced) {
        if (reduced) {
            // An animation stopped before its end does not emit finished, so finishFade() has to
            // be called by hand.
            m_fade.stop();
            finishFade();
        }
    });
}

void NabruPageTransition::setChild(QWidget* page, const QString& identity)
{
    // Worked out before m_page changes: a missing page counts as fresh under any identity, while
    // another widget under the same identity is swapped in without a fade.
    const bool fresh = identity != m_identity || !m_page;
    if (page != m_page) {
        m_fade.stop();
        finishFade();
        if (m_page) {
            layout()->removeWidget(m_page);
            m_page->hide();
            // Deletion waits for the event loop, so a page whose own signal led here is not
            // destroyed in the middle of its call.
            m_page->deleteLater();
        }
        m_page = page;
        if (page) {
            layout()->addWidget(page);
            page->show();
        }
    }
    m_identity = identity;
    if (!fresh || !m_page || !motionAllowed()) return;
    m_fade.stop();
    m_opacity = 0.0;
    m_cover->setPageOpacity(0.0);
    // The cover is outside the layout, so it is sized by hand; a page just added is stacked above
    // it, hence the raise below.
    m_cover->setGeometry(rect());
    m_cover->show();
    m_cover->raise();
    m_fade.start();
}

void NabruPageTransition::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(QRect(QPoint(), event->size()));
}

QWidget* NabruPageTransition::takeChild()
{
    m_fade.stop();
    finishFade();
    QWidget* page = m_page;
    if (page) {
        layout()->removeWidget(page);
        page->setParent(nullptr);
    }
    m_page = nullptr;
    m_identity.clear();
    return page;
}

qreal NabruPageTransition::opacity() const
{
    return m_opacity;
}

void NabruPageTransition::finishFade()
{
    m_cover->hide();
    m_opacity = 1.0;
}
