#pragma once

#include "assistant/assistant_images.h"
#include "assistant/assistant_rights.h"
#include "common/json.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

// The stand-in's assistant: a plain reader of a few kinds of question, answered from the
// workspace as the asking user may see it. Nothing leaves the machine and nothing is guessed:
// a question it does not know says so and names the ones it does.

struct AssistantAsk
{
    SqliteDb& db; // inside the write that keeps the answer
    const UserRow& user;
    const AssistantRights& rights;
    std::string today;
    std::string now;
    std::string question;
    std::optional<std::string> selection; // the id of a choice offered before
    Json pending;                         // what that choice was for, null when nothing waits
    const std::vector<StoredImage>& images;
};

struct AssistantReply
{
    // text, label, sourceIds, choices, contextNote, action (null unless something changed)
    Json answer;
    // What a question back waits for, kept until the user chooses; null for none.
    Json pending;
};

// "₹1,20,000": an amount as the answers and records write it, without paise when it has none.
[[nodiscard]] std::string rupeeText(std::int64_t paise);

// May change one customer (a command), through the customers' own checks, in `ask.db`.
[[nodiscard]] AssistantReply answerQuestion(const AssistantAsk& ask);
