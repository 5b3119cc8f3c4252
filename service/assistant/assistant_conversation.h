#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>

// Each user's saved conversation with the assistant in their workspace: one record holding its
// newest messages, oldest first, and what a question back to the user waits for.

constexpr auto kConversationKind = "assistant_conversation";
constexpr std::size_t kKeptMessages = 200;

// {messages, pending}; an empty conversation when there is none.
[[nodiscard]] Json storedConversation(SqliteDb& db, const std::string& workspaceId, const std::string& userId);
// Appends the question and its answer, keeps the newest messages and the `pending` choice (null
// for none). Inside a write.
void appendExchange(SqliteDb& db, const std::string& workspaceId, const std::string& userId, Json conversation,
                    const Json& question, const Json& answer, const Json& pending, const std::string& now);
// The messages as kept: the user's question with its photos ({id, filename}), and an answer
// (text, label, sourceIds, and its choices, note and action when it has them).
[[nodiscard]] Json questionMessage(const std::string& question, const Json& images, const std::string& at);
[[nodiscard]] Json answerMessage(const Json& answer, const std::string& at);
// The conversation as the client reads it: {messages}.
[[nodiscard]] Json conversationAnswer(const Json& conversation);
