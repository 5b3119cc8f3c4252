/*
 * Helpers for pages that are drawn from the workspace snapshot and drawn again when it changes.
 * snapshotColumn sets up the page's layout and hands its rebuild to redrawOnChange, which compares
 * what was last drawn with the present state before calling it. clearLayout empties a layout so it
 * can be filled anew.
 */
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

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, so that its guide anchors do not stand beside the new ones.
            widget->hide();
            // Deleted later, since the redraw may have been started by a signal of this very
            // widget.
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a nested layout the item is the layout itself, so it is emptied before this.
        delete item;
    }
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

QLabel* plainText(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

void redrawOnChange(QWidget* page, const SectionContext& context, std::function<void()> redraw)
{
    // What a page was drawn from: the snapshot's version and the client's access record. Neither
    // is written out: a large workspace's snapshot is many megabytes of text.
    struct DrawnFrom
    {
        quint64 snapshot = 0;
        std::shared_ptr<const Json> access;

        [[nodiscard]] bool operator==(const DrawnFrom& other) const
        {
            // A record fetched again sits at a new address, so equal contents count as the same;
            // two nulls do too.
            const bool sameAccess = access == other.access || (access && other.access && *access == *other.access);
            return snapshot == other.snapshot && sameAccess;
        }
    };
    const auto drawnFrom = [context] {
        return DrawnFrom{context.snapshotVersion(), context.alive() ? context.api().access() : nullptr};
    };
    // Shared, so that every copy of the handler updates one record.
    auto last = std::make_shared<DrawnFrom>(drawnFrom());
    context.onSnapshotChanged(page, [drawnFrom, last, redraw] {
        DrawnFrom now = drawnFrom();
        if (now == *last) return;
        *last = std::move(now);
        // The new state is already stored, so a change notice during the redraw compares against
        // it.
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
