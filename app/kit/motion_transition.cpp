#include "kit/motion_transition.h"

#include "kit/motion.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

NabruPageTransition::NabruPageTransition(int durationMs, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_fade.setDuration(durationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(Motion::easeOutCubic());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_effect) m_effect->setOpacity(value.toReal());
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &NabruPageTransition::finishFade);
    connect(&MotionSettings::instance(), &MotionSettings::reducedMotionChanged, this, [this](bool reduced) {
        if (reduced) {
            m_fade.stop();
            finishFade();
        }
    });
}

void NabruPageTransition::setChild(QWidget* page, const QString& identity)
{
    const bool fresh = identity != m_identity || !m_page;
    if (page != m_page) {
        m_fade.stop();
        finishFade();
        if (m_page) {
            layout()->removeWidget(m_page);
            m_page->hide();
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
    // The effect only lives for the fade: a page under an opacity effect is drawn off-screen.
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_page);
        m_page->setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(0.0);
    m_fade.start();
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
    return m_effect ? m_effect->opacity() : 1.0;
}

void NabruPageTransition::finishFade()
{
    if (m_page && m_effect) m_page->setGraphicsEffect(nullptr);  // deletes the effect
    m_effect = nullptr;
}
