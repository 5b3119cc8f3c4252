#pragma once

#include "kit/theme.h"
#include <QColor>
#include <QFrame>

class DropShadow;
class QVBoxLayout;

struct PanelOptions
{
    int padding = 24;
    QColor color = tone(Palette::surface);
};

// A card with corners 20, a border and one soft shadow. A panel coloured exactly primary green
// is the highlighted panel: a diagonal deep green gradient with a faint white edge.
class Panel : public QFrame
{
    Q_OBJECT

public:
    explicit Panel(QWidget* child = nullptr, PanelOptions options = {}, QWidget* parent = nullptr);

    // The column that holds the child; more content may be added to it.
    [[nodiscard]] QVBoxLayout* content() const { return m_content; }
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] bool highlighted() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
    QColor m_color;
    DropShadow* m_shadow;
};

// What a list shows when it has nothing to show: a white panel with an inbox mark, the title,
// the caption and an optional action, centred.
[[nodiscard]] Panel* emptyState(const QString& title, const QString& captionText, QWidget* action = nullptr,
                                QWidget* parent = nullptr);

// A white box with a hairline border and chip corners, for lists and results set in a form.
class OutlinedBox : public QFrame
{
    Q_OBJECT

public:
    explicit OutlinedBox(QWidget* parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A status dot: 9 across in the colour, on a 15 disc of the colour at 18 % (active) or 8 %.
class StatusBeacon : public QWidget
{
    Q_OBJECT

public:
    StatusBeacon(const QColor& color, bool active, QWidget* parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] bool active() const { return m_active; }
    void setState(const QColor& color, bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_active;
};
