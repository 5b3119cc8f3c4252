#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

// Shows one page and fades it in whenever a page of another identity takes its place. Showing
// the same identity again does not fade; with reduced motion pages appear at once.
class NabruPageTransition : public QWidget
{
    Q_OBJECT

public:
    explicit NabruPageTransition(int durationMs = 160, QWidget* parent = nullptr);

    // Takes the page; the previous page, unless it is the same widget, is deleted.
    void setChild(QWidget* page, const QString& identity);
    // Gives the page back to the caller without deleting it.
    [[nodiscard]] QWidget* takeChild();
    [[nodiscard]] QWidget* child() const { return m_page; }
    [[nodiscard]] QString identity() const { return m_identity; }
    // The page's current opacity (1 once the fade has ended).
    [[nodiscard]] qreal opacity() const;

private:
    void finishFade();

    QPointer<QWidget> m_page;
    QString m_identity;
    QVariantAnimation m_fade;
    QPointer<QGraphicsOpacityEffect> m_effect;
};
