/*
 * Holds one conversation and runs the requests that load it and add to it. An ask appends the
 * question at once, awaits the server, then appends either the reply or a failure entry with what
 * a retry needs. Listeners learn of new entries through the revision counter, which goes up before
 * the changed signal is sent. The object may be deleted during a wait, so each coroutine checks a
 * guard pointer before it touches members again.
 */
#include "assistant/assistant_page_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <exception>

namespace {

// Treats a null value like a missing key. The result points into the record and holds only while
// the record is neither changed nor destroyed.
const Json* found(const Json& record, const char* key)
{
    if (!record.is_object()) return nullptr;
    const auto at = record.find(key);
    return at == record.end() || at->is_null() ? nullptr : &*at;
}

}  // namespace

AssistantPageState::AssistantPageState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

// Turns a stored message into the form the page draws, keeping its other fields. A "user" message
// with content "Hi" gains question "Hi"; any other role gains text "Hi", with a label and a source
// list filled in if absent.
Json AssistantPageState::savedEntry(const Json& message)
{
    Json entry = message.is_object() ? message : Json::object();
    const Json* role = found(message, "role");
    const Json* content = found(message, "content");
    const std::string text = content ? jsonText(*content) : std::string();
    if (role && role->is_string() && role->get<std::string>() == "user") {
        entry["question"] = text;
        return entry;
    }
    entry["text"] = text;
    const Json* label = found(message, "label");
    entry["label"] = label ? *label : Json(kSavedLabel);
    const Json* sources = found(message, "sourceIds");
    entry["sourceIds"] = sources ? *sources : Json::array();
    return entry;
}

QCoro::Task<void> AssistantPageState::loadConversation()
{
    // Loads once in the state's life, even after a failure; from then on only retryLoad() calls
    // the server again.
    if (m_loadStarted) co_return;
    m_loadStarted = true;
    co_await load();
}

QCoro::Task<void> AssistantPageState::retryLoad()
{
    if (!m_loadFailure || m_busy) co_return;
    // Keeps new questions out and hides the failure notice until load() ends, which resets the
    // flag.
    setBusy(true);
    co_await load();
}

QCoro::Task<void> AssistantPageState::load()
{
    const QPointer<AssistantPageState> self(this);
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(QStringLiteral("Request failed"));
        answer = co_await m_api->call(QStringLiteral("/assistant/conversation"));
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // Also clears the failure of an earlier attempt when this one succeeded.
    m_loadFailure = failure;
    if (answer) {
        if (const Json* messages = found(*answer, "messages"); messages && messages->is_array()) {
            std::vector<Json> saved;
            for (const Json& message : *messages) saved.push_back(savedEntry(message));
            // Questions asked while the load ran stay after what was saved before them.
            saved.insert(saved.end(), m_conversation.begin(), m_conversation.end());
            m_conversation = std::move(saved);
            ++m_revision;
        }
    }
    setBusy(false);
}

QCoro::Task<void> AssistantPageState::ask(std::optional<QString> question, std::optional<QString> selection,
                                          std::optional<QString> retryId)
{
    std::vector<AssistantPhoto> photos;
    // A retry sends the photos stored under its id, or none, and not those attached since.
    if (!retryId) {
        photos = m_attached;
    } else if (const auto kept = m_retryStore.find(*retryId); kept != m_retryStore.end()) {
        photos = kept->second;
    }
    QString text = (question ? *question : m_question).trimmed();
    if (text.isEmpty() && !photos.empty()) text = QString::fromLatin1(kPhotosOnlyQuestion);
    // Nothing has been changed up to here, so a refused ask leaves the draft and its photos in
    // place.
    if (text.isEmpty() || m_busy) co_return;

    // A retry goes out under its first id, which also finds its stored photos again.
    const QString id = retryId ? *retryId : requestId();
    if (!photos.empty()) m_retryStore[id] = photos;

    Json entry = Json::object();
    entry["question"] = text.toStdString();
    entry["localRequestId"] = id.toStdString();
    if (!photos.empty()) {
        Json previews = Json::array();
        for (const AssistantPhoto& photo : photos) previews.push_back(photo.preview());
        entry["images"] = std::move(previews);
    }
    m_conversation.push_back(std::move(entry));
    ++m_revision;
    m_attached.clear();
    m_question.clear();
    emit questionCleared();
    setBusy(true);

    const QPointer<AssistantPageState> self(this);
    // Kept in the coroutine, so the client can still be reached below when the state is gone.
    const QPointer<SalesApi> api = m_api;
    std::optional<Json> answer;
    QString failure;
    try {
        Json body = Json::object();
        body["question"] = text.toStdString();
        body["requestId"] = id.toStdString();
        if (selection) body["selection"] = selection->toStdString();
        if (!photos.empty()) body["images"] = co_await encodeAssistantPhotos(photos);
        if (!api) throw ApiException(QStringLiteral("Request failed"));
        answer = co_await api->call(QStringLiteral("/assistant/chat"), QStringLiteral("POST"), std::move(body));
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }

    // The workspace changed whether or not the page is still there to show it.
    const bool changedWorkspace = answer && found(*answer, "action");
    if (changedWorkspace && api) api->notifyWorkspaceChanged();
    if (!self) co_return;
    if (changedWorkspace) emit workspaceChanged();
    if (answer) {
        // Only a reply drops the stored photos; after a failure they wait for the retry.
        m_retryStore.erase(id);
        Json copy = answer->is_object() ? *answer : Json::object();
        if (const Json* images = found(copy, "images")) {
            for (Json& asked : m_conversation) {
                const Json* local = found(asked, "localRequestId");
                // The reply's images replace the local previews in the question with this id. A
                // retried question stands in the list twice, and both entries get them.
                if (found(asked, "question") && local && jsonText(*local) == id.toStdString()) asked["images"] = *images;
            }
        }
        copy.erase("images");
        m_conversation.push_back(std::move(copy));
    } else {
        Json failed = Json::object();
        failed["text"] = failure.toStdString();
        failed["label"] = kFailureLabel;
        failed["retryId"] = id.toStdString();
        failed["retryQuestion"] = text.toStdString();
        failed["retrySelection"] = selection ? Json(selection->toStdString()) : Json();
        failed["sourceIds"] = Json::array();
        m_conversation.push_back(std::move(failed));
    }
    // The order matters: the counter moves first, setBusy makes the page redraw, and requestEnded
    // then finds the new entry drawn and ready to scroll to.
    ++m_revision;
    setBusy(false);
    emit requestEnded();
}

QCoro::Task<void> AssistantPageState::attach()
{
    if (!mayAttach()) co_return;
    const QPointer<AssistantPageState> self(this);
    std::optional<AssistantPhoto> photo;
    try {
        photo = co_await pickAssistantPhoto();
    } catch (const ApiException& error) {
        if (self) emit notice(error.message());
        co_return;
    } catch (const std::exception& error) {
        if (self) emit notice(QString::fromUtf8(error.what()));
        co_return;
    }
    // Another pick may have filled the row meanwhile.
    if (!self || !photo || int(m_attached.size()) >= kMostPhotos) co_return;
    m_attached.push_back(std::move(*photo));
    emit changed();
}

void AssistantPageState::removePhoto(int position)
{
    // Photos stay fixed during a request, and a position outside the list is ignored.
    if (m_busy || position < 0 || position >= int(m_attached.size())) return;
    m_attached.erase(m_attached.begin() + position);
    emit changed();
}

void AssistantPageState::setBusy(bool busy)
{
    // Signals even when the flag stays the same: the first load never sets it to true, and its
    // closing setBusy(false) is what brings the loaded messages onto the page.
    m_busy = busy;
    emit changed();
}
