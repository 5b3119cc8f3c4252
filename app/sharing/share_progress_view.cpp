/*
 * Gives the dialog a bare widget owned by the given parent.
 */
#include "sharing/share_progress_view.h"

QWidget* catalogueBatchProgress(CatalogueBatches&, bool, std::function<void()>, QWidget* parent)
{
    return new QWidget(parent);
}
