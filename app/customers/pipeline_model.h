#pragma once

#include "api/json.h"

#include <QString>

#include <optional>
#include <vector>

// What the Pipeline board and the Sales insights figures show, from the snapshot alone.

struct PipelineCard
{
    Json customer;
    QString company;
    QString details;  // contact and city, empty when both are blank
    QString interest;
    QString value;
    QString nextContact;
};

struct PipelineColumn
{
    QString stage;
    // The guide anchor of the column head.
    QString anchor;
    std::vector<PipelineCard> cards;
};

[[nodiscard]] PipelineCard pipelineCard(const Json& customer);
// Six columns in stage order; a customer of no known stage is in none.
[[nodiscard]] std::vector<PipelineColumn> pipelineColumns(const Json& snapshot);

struct WinRate
{
    double won = 0;
    double lost = 0;
    QString figure;
    QString caption;
};

[[nodiscard]] WinRate winRate(const Json& snapshot);

struct LostDeal
{
    QString company;
    QString reason;
};

struct LostDeals
{
    // Shown when the lost count is 0.
    std::optional<QString> caption;
    std::vector<LostDeal> deals;
};

[[nodiscard]] LostDeals lostDeals(const Json& snapshot);

struct ConversationEntry
{
    QString note;
    QString subtitle;
};

// The first eight logged conversations.
[[nodiscard]] std::vector<ConversationEntry> recentConversations(const Json& snapshot);
