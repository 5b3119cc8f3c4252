#pragma once

#include "api/json.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// Figures of the Overview and Sales insights, worked out from the snapshot on every redraw.
// Summary figures fall back, one by one, to counts and sums over the snapshot's leads.

// A summary value as a number: numbers as they are, text trimmed and parsed as a whole or
// decimal number; nothing when missing or not a number.
[[nodiscard]] std::optional<double> summaryNumber(const Json& value);
// The value under a key of the snapshot's customerSummary, parsed as above.
[[nodiscard]] std::optional<double> summaryFigure(const Json& snapshot, const char* key);
// A count as people read it: whole numbers without decimals.
[[nodiscard]] QString countText(double count);
[[nodiscard]] QString paddedCount(double count);
[[nodiscard]] qint64 paiseOf(double amount);

[[nodiscard]] std::vector<Json> leadsInStage(const Json& snapshot, const QString& stage);
[[nodiscard]] double sumOfValues(const std::vector<Json>& leads);

struct StatTile
{
    QString label;
    QString figure;
    QString caption;
    QString icon;
};

// The four summary tiles, in order.
[[nodiscard]] std::array<StatTile, 4> statTiles(const Json& snapshot);
// 4 columns from 850, 2 from 480, else 1.
[[nodiscard]] int statColumns(int width);

struct StageBlock
{
    QString stage;
    QString value;
    QString caption;
    // Share of all customers, held between 0 and 1.
    double fill = 0;
};

[[nodiscard]] std::vector<StageBlock> stageBlocks(const Json& snapshot);
// Six in a row above 800, else two.
[[nodiscard]] int stageColumns(int width);

// The pending-approvals line, or nothing when no notice is due; only approvers see one.
[[nodiscard]] std::optional<QString> pendingApprovalsNotice(const Json& snapshot, bool approves);

// What a priorities row shows of one customer.
struct LeadRowText
{
    QString avatar;
    QString company;
    QString details;  // contact and city; empty when both are blank
    QString reason;
    bool overdue = false;
    QString value;
    QString stage;
};

[[nodiscard]] LeadRowText leadRowText(const Json& customer, const QString& today);
[[nodiscard]] bool overdue(const Json& customer, const QString& today);
// The non-blank of contact and city joined by " · ".
[[nodiscard]] QString contactAndCity(const Json& customer);
// The first four due customers.
[[nodiscard]] std::vector<Json> priorities(const Json& snapshot);
