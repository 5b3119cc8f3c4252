/*
 * Sends one HTTP request from a test and waits in a local event loop until the answer ends or the
 * time limit passes, then copies status, body, parsed JSON and headers into a plain value. The
 * sign-in helpers build on this, and the session cookie read from their answer can be passed as
 * the cookie of a next request.
 */
#include "support/blocking_http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Generous: a loaded machine may take seconds for an answer.
constexpr int kAnswerLimitMs = 30000;

}  // namespace

// A discarded parse is not an object, so a body that is not JSON gives the empty text too.
std::string HttpAnswer::error() const
{
    return json.is_object() ? stringAt(json, "error") : std::string();
}

// Names match in any letter case and the first match wins; a missing header looks the same as an
// empty one.
QByteArray HttpAnswer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QString HttpAnswer::sessionCookie() const
{
    for (const auto& cookie : QNetworkCookie::parseCookies(header("Set-Cookie")))
        if (cookie.name() == "nabru_session") return QString::fromLatin1(cookie.name() + "=" + cookie.value());
    return {};
}

HttpAnswer sendRequest(const QString& url, const QByteArray& method, const QByteArray& body, const QString& cookie,
                       const QList<QPair<QByteArray, QByteArray>>& extraHeaders)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    if (!cookie.isEmpty()) request.setRawHeader("Cookie", cookie.toLatin1());
    // Set last, so an extra header replaces a default of the same name, such as the content type.
    for (const auto& [name, value] : extraHeaders) request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so the timer goes with it when the answer comes first. On a
    // timeout before any response head, the status attribute is unset and reads as 0.
    QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
    answer.json = Json::parse(answer.body.toStdString(), nullptr, false);
    answer.headers = reply->rawHeaderPairs();
    // Ends a request that is still running after a timeout; the body has to be read before this
    // closes the reply.
    reply->abort();
    delete reply;
    return answer;
}

HttpAnswer signInAt(const QString& apiBase, const QString& login, const QString& password)
{
    const Json body{{"name", ""}, {"email", login.toStdString()}, {"password", password.toStdString()}, {"workspace", ""}};
    return sendRequest(apiBase + QStringLiteral("/auth/login"), "POST", jsonBody(body));
}

HttpAnswer demoSignInAt(const QString& apiBase)
{
    return sendRequest(apiBase + QStringLiteral("/auth/demo"), "POST", "{}");
}
