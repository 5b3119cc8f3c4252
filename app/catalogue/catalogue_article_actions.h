#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>

class CatalogueBrowserState;
class QWidget;

// Shows the article's detail panel over the page and, once it has closed by any way and the page
// is still open, reloads the page (page and selection kept) to bring back what changed there.
QCoro::Task<void> openArticleDetails(CatalogueBrowserState& state, QWidget* page, Json record);
