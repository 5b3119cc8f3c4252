#pragma once

#include <QEasingCurve>
#include <QMargins>
#include <QPointer>
#include <QRgb>
#include <QScrollBar>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;

// Round "Go to top" and "Go to bottom" buttons at the lower right of a scrolling
// view, shown while there is somewhere to go. The edge check runs at most once
// per frame however many scroll events arrive, and redraws only on a change.
class CatalogueJumpFrame : public QWidget
{
    Q_OBJECT

public:
    [[nodiscard]] bool canGoUp() const { return m_canGoUp; }
    [[nodiscard]] bool canGoDown() const { return m_canGoDown; }
    [[nodiscard]] const QString& pageId() const { return m_pageId; }
    [[nodiscard]] QScrollBar* scrollController() const { return m_controller; }

    // Queues one edge check for after the current frame.
    void updateEdges();
    // To the end or to the start: at once under reduced motion, else a 350 ms glide.
    void jump(bool toBottom);

signals:
    void edgesChanged();

protected:
    CatalogueJumpFrame(QString pageId, QRgb buttonColor, QEasingCurve::Type curve, QWidget* parent);
    void follow(QScrollBar* controller);
    void resizeEvent(QResizeEvent* event) override;
    virtual void placeOverlays();
    void checkEdges();

private:
    QToolButton* jumpButton(bool down, QRgb color);

    QString m_pageId;
    QEasingCurve::Type m_curve;
    QPointer<QScrollBar> m_controller;
    QList<QMetaObject::Connection> m_listeners;
    QWidget* m_column = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPointer<QPropertyAnimation> m_glide;
    bool m_canGoUp = false;
    bool m_canGoDown = false;
    bool m_edgeCheckPending = false;
};

// The Catalogue section's own scroll area around header and page: keeps its
// offset in `storage` under "<pageId>-scroll" while the shell is open, leaves
// 80 below the content for the buttons and floats a control at the lower left.
class CatalogueScroll : public CatalogueJumpFrame
{
    Q_OBJECT

public:
    CatalogueScroll(QWidget* content, QString pageId, QWidget* floatingControl, QMargins padding, QObject* storage,
                    QWidget* parent = nullptr);

    void setFloatingControl(QWidget* control);
    [[nodiscard]] QWidget* floatingControl() const { return m_floating; }
    [[nodiscard]] QScrollArea* view() const { return m_view; }
    [[nodiscard]] QByteArray storageKey() const;

protected:
    void placeOverlays() override;

private:
    void restoreOffset();

    QScrollArea* m_view;
    QPointer<QWidget> m_floating;
    QPointer<QObject> m_storage;
    bool m_restored = false;
    bool m_restoring = false;
};

// The same buttons over a list that scrolls by itself under its caller's
// scroll bar; the caller keeps the scroll bar.
class CatalogueScrollNavigation : public CatalogueJumpFrame
{
    Q_OBJECT

public:
    CatalogueScrollNavigation(QScrollBar* scrollController, QAbstractScrollArea* content, QString pageId,
                              QWidget* parent = nullptr);

    // Follows a different scroll bar from now on.
    void setScrollController(QScrollBar* controller);
};
