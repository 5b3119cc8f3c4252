/*
 * Keeps the tour's anchor ids in a dynamic property on the widgets themselves, so a mark goes away
 * with its control. Lookups walk the descendants of an area, and boundsIn builds on find, so a
 * control that find rejects has no box either.
 */
#include "kit/guide_anchor.h"

#include <QWidget>

namespace {

constexpr auto kAnchorProperty = "guideAnchor";

bool onScreen(const QWidget* control, const QWidget* area)
{
    // Qt's isVisible needs the ancestors shown too, so a control on a hidden page fails here,
    // while one merely scrolled out of sight passes.
    return control->isVisible() && !control->size().isEmpty() && (control == area || area->isAncestorOf(control));
}

}  // namespace

void GuideAnchor::markWidget(QWidget* control, const QString& id)
{
    if (!control) return;
    // Setting an invalid QVariant removes a dynamic property, so idOf then reads an empty id.
    control->setProperty(kAnchorProperty, id.isEmpty() ? QVariant() : QVariant(id));
}

QString GuideAnchor::idOf(const QWidget* control)
{
    return control ? control->property(kAnchorProperty).toString() : QString();
}

QList<QWidget*> GuideAnchor::all(const QWidget* area)
{
    QList<QWidget*> marked;
    if (!area) return marked;
    for (QWidget* child : area->findChildren<QWidget*>())
        if (!idOf(child).isEmpty()) marked.append(child);
    return marked;
}

QWidget* GuideAnchor::find(const QWidget* area, const QString& id)
{
    if (!area || id.isEmpty()) return nullptr;
    QWidget* found = nullptr;
    for (QWidget* child : area->findChildren<QWidget*>()) {
        if (idOf(child) != id || !onScreen(child, area)) continue;
        if (!found) {
            found = child;
            continue;
        }
        qWarning("Guide anchor \"%s\" is on screen twice; the tour uses the first", qUtf8Printable(id));
        break;
    }
    return found;
}

std::optional<QRect> GuideAnchor::boundsIn(const QWidget* area, const QString& id)
{
    const QWidget* control = find(area, id);
    if (!control) return std::nullopt;
    return QRect(control->mapTo(area, QPoint(0, 0)), control->size());
}
