#pragma once

#include "api/json.h"

#include <QString>
#include <exception>
#include <string>

// The one failure that screens show: its text form is the message alone.
// `status` is the HTTP status of the failed answer, 0 when there is none; `body` the failed
// answer's JSON when the service sent one (null otherwise), for screens that read more than its text.
class ApiException : public std::exception
{
public:
    ApiException(QString message, int status = 0, Json body = nullptr)
        : m_message(std::move(message)), m_status(status), m_utf8(m_message.toStdString()), m_body(std::move(body)) {}

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const Json& body() const { return m_body; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    int m_status;
    std::string m_utf8;
    Json m_body;
};

// Local failures that are not service answers; callers show them by text too.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class StateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TimeLimitError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text a screen shows for any failure.
inline QString failureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}
