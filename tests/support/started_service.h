#pragma once

#include "api/json.h"
#include "support/blocking_http.h"

#include <QFile>
#include <QString>

// Stops the service that the program's start left running, detached, for the data root `home`:
// without this it outlives the test and its temporary folder.
inline void stopStartedService(const QString& home)
{
    QFile file(home + QStringLiteral("/data/private/desktop-service.json"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const Json published = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!published.is_object()) return;
    sendRequest(QString::fromStdString(published.value("origin", std::string())) + QStringLiteral("/internal/desktop/stop"),
                "POST", "{}", {},
                {{"X-Nabru-Desktop-Control", QByteArray::fromStdString(published.value("control", std::string()))}});
}
