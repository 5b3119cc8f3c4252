#include "crm_tools/call_review/call_upload_state.h"

#include "api/api_exception.h"
#include "api/file_pickers.h"
#include "api/json.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>

#include <variant>
#include <vector>

namespace {

constexpr auto kFilter = "Audio recordings|*.wav;*.m4a;*.mp3;*.aac;*.ogg;*.opus;*.webm";

// What a worker found at the chosen path: the recording or the failure's text.
using ReadOutcome = std::variant<Recording, QString>;

ReadOutcome readRecording(const QString& path)
{
    const QFileInfo info(path);
    // The length first, so an oversized file is never loaded.
    if (info.size() > CallUploadState::kMostBytes) return QStringLiteral("Choose a recording up to 12 MiB.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The recording could not be read: %1").arg(file.errorString());
    const QByteArray bytes = file.read(CallUploadState::kMostBytes + 1);
    if (bytes.size() > CallUploadState::kMostBytes) return QStringLiteral("Choose a recording up to 12 MiB.");
    return Recording{info.fileName(), bytes};
}

}  // namespace

CallUploadState::CallUploadState(SalesApi& api, QObject* parent)
    : QObject(parent), m_api(&api), m_source(sources().first()), m_requestId(::requestId())
{
}

const QStringList& CallUploadState::sources()
{
    static const QStringList values{QStringLiteral("Phone"), QStringLiteral("WhatsApp")};
    return values;
}

QString CallUploadState::sourceLabel(const QString& source)
{
    return source == QLatin1String("WhatsApp") ? QStringLiteral("WhatsApp call") : QStringLiteral("Phone call");
}

void CallUploadState::renewRequestId() { m_requestId = ::requestId(); }

void CallUploadState::setSeparateTracks(bool separate)
{
    if (m_uploading || m_picking) return;
    m_separate = separate;
    m_first.reset();
    m_customer.reset();
    renewRequestId();
    emit changed();
}

void CallUploadState::setConsent(bool consent)
{
    m_consent = consent;
    emit changed();
}

void CallUploadState::setSource(const QString& source)
{
    if (m_uploading || !sources().contains(source)) return;
    if (source != m_source) {
        m_source = source;
        renewRequestId();
    }
    emit changed();
}

QString CallUploadState::firstLabel() const
{
    if (m_first) return m_first->name;
    return m_separate ? QStringLiteral("Choose staff track") : QStringLiteral("Choose recording");
}

QString CallUploadState::customerLabel() const
{
    return m_customer ? m_customer->name : QStringLiteral("Choose customer track");
}

QString CallUploadState::explanation() const
{
    return m_separate ? QStringLiteral("Choose both tracks from the same call, starting at the same time.")
                      : QStringLiteral("Speaker identity will be marked unverified.");
}

bool CallUploadState::maySubmit() const
{
    return !m_uploading && !m_picking && m_consent && m_first && (!m_separate || m_customer);
}

QCoro::Task<void> CallUploadState::pick(bool firstSlot)
{
    if (m_picking || m_uploading) co_return;
    const QPointer<CallUploadState> self(this);
    m_picking = true;
    m_error.reset();
    emit changed();
    try {
        const std::shared_ptr<NativeFileDialog> dialog = nativeFileDialog();
        const NativeFileDialog::Result chosen =
            co_await dialog->open(QStringLiteral("Choose a call recording"), QString::fromLatin1(kFilter), false);
        if (!chosen.opened) throw ApiException(QStringLiteral("The audio picker could not open."));
        const QString path = chosen.paths.isEmpty() ? QString() : chosen.paths.first().trimmed();
        if (!path.isEmpty()) {
            auto job = [path] { return readRecording(path); };
            const ReadOutcome outcome = co_await QtConcurrent::run(job);
            if (const QString* refusal = std::get_if<QString>(&outcome)) throw ApiException(*refusal);
            if (self) {
                (firstSlot ? m_first : m_customer) = std::get<Recording>(outcome);
                renewRequestId();
            }
        }
    } catch (const std::exception& failure) {
        if (self) m_error = failureText(failure);
    }
    if (!self) co_return;
    m_picking = false;
    emit changed();
}

QCoro::Task<void> CallUploadState::submit()
{
    if (!maySubmit() || !m_api) co_return;
    std::vector<std::pair<QString, QByteArray>> tracks;
    if (m_separate) {
        tracks.emplace_back(QStringLiteral("Staff"), m_first->bytes);
        tracks.emplace_back(QStringLiteral("Customer"), m_customer->bytes);
    } else {
        tracks.emplace_back(QStringLiteral("Unverified"), m_first->bytes);
    }
    qint64 total = 0;
    for (const auto& track : tracks) total += track.second.size();
    if (total > kMostBytes) {
        m_error = QStringLiteral("Choose up to 12 MiB of audio across both tracks.");
        emit changed();
        co_return;
    }
    const QPointer<CallUploadState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_uploading = true;
    m_error.reset();
    emit changed();
    const QString id = m_requestId;
    const QString source = m_source;
    try {
        auto encode = [tracks = std::move(tracks), id, source] {
            Json list = Json::array();
            for (const auto& track : tracks) {
                Json one = Json::object();
                one["side"] = us(track.first);
                one["audio"] = track.second.toBase64().toStdString();
                list.push_back(std::move(one));
            }
            Json body = Json::object();
            body["id"] = us(id);
            body["source"] = us(source);
            body["consent"] = true;
            body["tracks"] = std::move(list);
            return body;
        };
        Json body = co_await QtConcurrent::run(encode);
        if (!api) co_return;
        co_await api->call(QStringLiteral("/call-reviews/upload"), QStringLiteral("POST"), std::move(body));
        if (!self) co_return;
        m_uploading = false;
        emit changed();
        emit uploaded();
        co_return;
    } catch (const std::exception& failure) {
        if (self) m_error = failureText(failure);
    }
    if (!self) co_return;
    m_uploading = false;
    emit changed();
}
