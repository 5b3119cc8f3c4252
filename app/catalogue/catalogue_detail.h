#pragma once

#include "api/json.h"
#include "shell/kit_dialog.h"

#include <QCoro/QCoroTask>

class SalesApi;

// One article's photos, fields, stock, note and Tally write status; sets its audience, archives
// or restores it and stops a pending Tally update. Closes by Close or a click outside.
class CatalogueDetail : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueDetail(SalesApi& api, Json article, bool isOwner, Json audienceLabels, QWidget* window);
};

// Opens the detail panel over the parent's window; finishes when it has closed by any way.
QCoro::Task<void> showCatalogueDetail(QWidget* parent, SalesApi& api, Json article, bool isOwner, Json audienceLabels);
