/*
 * Puts one fixed question to the assistant as the given user and stores question and answer as
 * that user's conversation.
 */
#include "demo/demo_assistant.h"

#include "access/accounts.h"
#include "assistant/assistant_answers.h"
#include "assistant/assistant_conversation.h"
#include "storage/documents.h"

namespace {

constexpr auto kQuestion = "Who should I follow up with today?";

} // namespace

void seedDemoAssistant(SqliteDb& db, const std::string& workspaceId, const std::string& userId,
                       const std::string& today)
{
    const auto user = findUser(db, userId);
    // An unknown user, or one of another workspace, gets nothing. The user is tested first because
    // the next test reads through it.
    if (!user || user->workspaceId != workspaceId || findDocument(db, workspaceId, kConversationKind, userId)) return;
    const auto rights = assistantRights(*user);
    // 04:12 UTC is 9:42 in India; the answer is stamped three seconds later.
    const auto at = today + "T04:12:00.000Z";
    const std::vector<StoredImage> none;
    // The assistant's own answer, so the saved one reads as the live one would have that morning.
    const AssistantAsk ask{db, *user, rights, today, at, kQuestion, std::nullopt, nullptr, none};
    const auto answer = answerQuestion(ask).answer;
    appendExchange(db, workspaceId, userId, storedConversation(db, workspaceId, userId),
                   questionMessage(kQuestion, Json::array(), at), answerMessage(answer, today + "T04:12:03.000Z"),
                   nullptr, at);
}
