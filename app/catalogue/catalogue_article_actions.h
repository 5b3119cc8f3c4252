#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>

class CatalogueBrowserState;
class QWidget;

// Shows the article's detail panel over the page and, once it has closed by any way and the page
// is still open, reloads the page (page and selection kept) to bring back what changed there.
QCoro::Task<void> openArticleDetails(CatalogueBrowserState& state, QWidget* page, Json record);

// Shows the article's one photo large: downloads the main photo, then opens the inspector with the
// name, code and audience, the stock quantity and, with catalogue.rates, the rate. A failure is a
// notice over the page.
QCoro::Task<void> inspectArticlePhoto(CatalogueBrowserState& state, QWidget* page, Json record);
