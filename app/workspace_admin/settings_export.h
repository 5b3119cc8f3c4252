#pragma once

#include "api/export_files.h"
#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class SalesApi;

// The business-data export of the Settings page: GET /export, written pretty-printed (two spaces
// a level, UTF-8) into "<data root>/data/exports" through a temporary file, off the interface
// thread. Completes with the file's path; throws ApiException or std::runtime_error.
QCoro::Task<QString> writeWorkspaceExport(SalesApi& api, Json workspaceId);
