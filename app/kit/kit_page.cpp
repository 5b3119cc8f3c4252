#include "kit/kit_page.h"

#include "api/sales_api.h"
#include "api/workspace_state.h"

#include <QLabel>
#include <QLayout>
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

void redrawOnChange(QWidget* page, WorkspaceState& state, std::function<void()> redraw)
{
    const auto drawnFrom = [&state] {
        const auto access = state.api().access();
        return state.data().dump() + (access ? access->dump() : std::string());
    };
    auto last = std::make_shared<std::string>(drawnFrom());
    QObject::connect(&state, &WorkspaceState::snapshotChanged, page, [drawnFrom, last, redraw] {
        std::string now = drawnFrom();
        if (now == *last) return;
        *last = std::move(now);
        redraw();
    });
}

QVBoxLayout* snapshotColumn(QWidget* page, WorkspaceState& state, const QString& name, std::function<void()> rebuild)
{
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    redrawOnChange(page, state, std::move(rebuild));
    return column;
}
