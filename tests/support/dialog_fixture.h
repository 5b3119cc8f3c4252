#pragma once

#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QObject>
#include <QSize>
#include <QWidget>

#include <memory>

// The set-up of dialog tests, as the base of the test object: a scripted service, a client of it
// and a shown window for the dialogs to open over, made fresh for each test function. Given an
// access record (JSON with single quotes), the service answers it and the client has loaded it.
class DialogFixture : public QObject
{
protected:
    void openDialogWindow(QSize size, const char* access = nullptr)
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        if (access) {
            m_routes->answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(access)));
            settle(m_api->call(QStringLiteral("/access")));
        }
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        m_window->show();
    }

    // The window goes first, and the dialogs on it with it; then the client closes.
    void closeDialogWindow()
    {
        m_window.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<QWidget> m_window;
};
