#pragma once

#include "api/json.h"
#include "support/json_text.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <string>

// A service answer read whole: for tests that speak to a peer directly, without the client.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    // The body parsed; discarded when it is not JSON.
    Json json;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The "error" text of a JSON object answer, empty otherwise.
    [[nodiscard]] std::string error() const;
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    // The session cookie text ("nabru_session=…") this answer set, empty when none.
    [[nodiscard]] QString sessionCookie() const;
};

// One blocking request, the way the client sends it (JSON content type, manual cookie, no
// redirects, HTTP/1.1); gives up after 10 seconds with status 0.
HttpAnswer sendRequest(const QString& url, const QByteArray& method = "GET", const QByteArray& body = {},
                       const QString& cookie = {}, const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {});

// The sign-in of an account by its name or e-mail and password at a service's API base, as the
// sign-in page sends it; the session is the answer's `sessionCookie()`.
HttpAnswer signInAt(const QString& apiBase, const QString& login, const QString& password);
// The demo owner's sign-in at a service's API base.
HttpAnswer demoSignInAt(const QString& apiBase);
