#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// Marks the controls that the guided tour points at. Screens place an anchor id only on a control
// that is unique on its page, so at most one anchor of an id is on screen; a step whose anchor is
// missing or hidden gets no tip.
class GuideAnchor
{
public:
    // Marks the control with the id and returns it; an empty id removes the mark.
    template <typename Control>
    static Control* mark(Control* control, const QString& id)
    {
        markWidget(control, id);
        return control;
    }
    static void markWidget(QWidget* control, const QString& id);
    [[nodiscard]] static QString idOf(const QWidget* control);

    // The anchor of the id inside the area that is on screen (shown, laid out, not empty), or none.
    [[nodiscard]] static QWidget* find(const QWidget* area, const QString& id);
    // The anchor's box in the area's coordinates, when it is on screen.
    [[nodiscard]] static std::optional<QRect> boundsIn(const QWidget* area, const QString& id);
    // Every marked control inside the area, shown or not.
    [[nodiscard]] static QList<QWidget*> all(const QWidget* area);
};
