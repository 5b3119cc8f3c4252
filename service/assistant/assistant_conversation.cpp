/*
 * Loads, extends and reshapes one JSON document per user. storedConversation settles the shape the
 * other functions count on: messages is an array of objects, pending an object or null.
 * appendExchange then writes the whole document back from the copy it is given, so the load and
 * the append belong in the same write; an exchange stored between them would be overwritten.
 */
#include "assistant/assistant_conversation.h"

#include "catalogue/catalogue_article_fields.h"
#include "storage/documents.h"

Json storedConversation(SqliteDb& db, const std::string& workspaceId, const std::string& userId)
{
    const auto found = findDocument(db, workspaceId, kConversationKind, userId);
    Json conversation{{"messages", Json::array()}, {"pending", nullptr}};
    if (!found || !found->body.is_object()) return conversation;
    // Checks each level by type, so a damaged record loses only its unusable parts: a message that
    // is not an object is skipped and the rest are kept.
    if (const auto it = found->body.find("messages"); it != found->body.end() && it->is_array())
        for (const auto& message : *it)
            if (message.is_object()) conversation["messages"].push_back(message);
    if (const auto it = found->body.find("pending"); it != found->body.end() && it->is_object())
        conversation["pending"] = *it;
    return conversation;
}

void appendExchange(SqliteDb& db, const std::string& workspaceId, const std::string& userId, Json conversation,
                    const Json& question, const Json& answer, const Json& pending, const std::string& now)
{
    auto& messages = conversation["messages"];
    messages.push_back(question);
    messages.push_back(answer);
    // Trims from the front, where the oldest messages are. With 200 stored, one exchange makes 202
    // and the first two go. The size check also keeps end() - kKeptMessages from pointing before
    // the beginning.
    if (messages.size() > kKeptMessages) messages.erase(messages.begin(), messages.end() - kKeptMessages);
    conversation["pending"] = pending;
    conversation["updatedAt"] = now;
    putDocument(db, workspaceId, kConversationKind, userId, std::move(conversation), now);
}

Json questionMessage(const std::string& question, const Json& images, const std::string& at)
{
    return Json{{"role", "user"}, {"content", question}, {"label", ""}, {"sourceIds", Json::array()},
                {"images", images.is_array() ? images : Json::array()}, {"at", at}};
}

Json answerMessage(const Json& answer, const std::string& at)
{
    Json message{{"role", "assistant"},
                 {"content", answer.value("text", "")},
                 {"label", answer.value("label", "")},
                 {"sourceIds", answer.value("sourceIds", Json::array())},
                 {"at", at}};
    // Null values and empty lists are left out, so a key that is present in the stored message
    // carries something.
    for (const auto* key : {"choices", "contextNote", "action"})
        if (answer.contains(key) && !answer[key].is_null() && !(answer[key].is_array() && answer[key].empty()))
            message[key] = answer[key];
    return message;
}

// Rebuilds each message from named fields, so pending and any other stored key stay out of the
// client's answer.
Json conversationAnswer(const Json& conversation)
{
    Json messages = Json::array();
    for (const auto& stored : conversation["messages"]) {
        // Any role other than "user", a missing one included, is shown as the assistant's.
        const bool user = storedText(stored, "role") == "user";
        Json message{{"role", user ? "user" : "assistant"},
                     {"content", storedText(stored, "content")},
                     {"label", storedText(stored, "label")},
                     {"sourceIds", stored.contains("sourceIds") && stored["sourceIds"].is_array() ? stored["sourceIds"]
                                                                                                 : Json::array()}};
        if (user) message["images"] = stored.contains("images") && stored["images"].is_array() ? stored["images"] : Json::array();
        for (const auto* key : {"choices", "contextNote", "action", "at"})
            if (!user && stored.contains(key) && !stored[key].is_null()) message[key] = stored[key];
        if (user && stored.contains("at")) message["at"] = stored["at"];
        messages.push_back(std::move(message));
    }
    return Json{{"messages", std::move(messages)}};
}
