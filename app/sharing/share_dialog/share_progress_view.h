#pragma once

#include <QWidget>

#include <functional>

class CatalogueBatches;

// The batch summary, the items-per-batch choice and the status of every selected article.
QWidget* catalogueBatchProgress(CatalogueBatches& batches, bool canChangeSize, std::function<void()> onChanged,
                                QWidget* parent);
