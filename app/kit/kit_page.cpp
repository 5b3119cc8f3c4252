#include "kit/kit_page.h"

#include "api/sales_api.h"
#include "kit/guide_anchor.h"
#include "kit/kit_marks.h"
#include "kit/section_registry.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, so that its guide anchors do not stand beside the new ones.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

void redrawOnChange(QWidget* page, const SectionContext& context, std::function<void()> redraw)
{
    const auto drawnFrom = [context] {
        const auto access = context.alive() ? context.api().access() : nullptr;
        return context.snapshot().dump() + (access ? access->dump() : std::string());
    };
    auto last = std::make_shared<std::string>(drawnFrom());
    context.onSnapshotChanged(page, [drawnFrom, last, redraw] {
        std::string now = drawnFrom();
        if (now == *last) return;
        *last = std::move(now);
        redraw();
    });
}

QVBoxLayout* snapshotColumn(QWidget* page, const SectionContext& context, const QString& name,
                            std::function<void()> rebuild)
{
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    redrawOnChange(page, context, std::move(rebuild));
    return column;
}

QPushButton* headerButton(QPushButton* button, const QString& mark, const QColor& ink, const QString& anchor)
{
    button->setIcon(sectionMark(mark, ink));
    return GuideAnchor::mark(button, anchor);
}
