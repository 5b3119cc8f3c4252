/*
 * Builds the frame of a settings panel: panelColumn() fills the section with a Panel around a body
 * widget and returns the body's column, heading already added, for the caller to append to.
 */
#include "kit/kit_setting_panel.h"

#include "kit/guide_anchor.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr qreal kPanelTitle = TextSize::dialogTitle;

}  // namespace

QVBoxLayout* panelColumn(QWidget* section, const QString& title, const QString& anchor)
{
    // The section must not have a layout yet, as a widget takes only one.
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(section);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(new Panel(body, {}, section));
    QLabel* heading = titleText(title, {kPanelTitle}, body);
    if (!anchor.isEmpty()) GuideAnchor::markWidget(heading, anchor);
    column->addWidget(heading);
    return column;
}

QHBoxLayout* leftAligned(QWidget* widget)
{
    auto* row = new QHBoxLayout();
    row->addWidget(widget);
    row->addStretch();
    return row;
}
