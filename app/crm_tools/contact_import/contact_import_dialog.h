#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;
class SalesApi;

// The contact import dialog over the window of `from`. When an import saved anything, tells the
// client the workspace changed and then runs `refresh`, waiting for it.
QCoro::Task<void> openContactImport(QWidget* from, SalesApi& api, bool isOwner,
                                    std::function<QCoro::Task<void>()> refresh);
