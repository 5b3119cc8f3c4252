#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// Shows one page and fades it in whenever a page of another identity takes its place. Showing
// the same identity again does not fade; with reduced motion pages appear at once. The page lies
// on the application's ground: it fades in from that ground, under a cover of the ground's
// colour that fades out (the same picture as the page at that opacity, without drawing the page
// off-screen on every frame).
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The ground over a fading page.
    class Cover;

    void finishFade();

    QPointer<QWidget> m_page;
    QString m_identity;
    QVariantAnimation m_fade;
    Cover* m_cover = nullptr;
    qreal m_opacity = 1.0;
};
