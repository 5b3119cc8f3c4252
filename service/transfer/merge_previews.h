#pragma once

#include "common/json.h"
#include "transfer/merge_rules.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One record of a merge preview: the local row, what the online side held when it was compared,
// and the comparison.
struct PreviewedRecord
{
    std::string kind;
    std::string id;
    Json local;             // the local row's fields
    Json online;            // null when the online side had no such record
    std::string onlineHash; // empty when it had none
    RecordMerge merge;
};

struct MergePreview
{
    std::string workspaceId;
    std::string userId;
    std::vector<PreviewedRecord> records;
};

// The previews of the online side, each named by a token that the apply hands back once, kept
// for a while in memory: a preview is a step of a sync in hand, not a record of the workspace.
class MergePreviews
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLifetime = std::chrono::minutes(15);
    static constexpr std::size_t kKept = 8;

    // Keeps `preview` and answers its token; the oldest goes when too many are kept.
    [[nodiscard]] std::string keep(MergePreview preview);
    // The preview `token` names for this user and workspace, taken out so it is applied once;
    // none when it is unknown, spent or too old.
    [[nodiscard]] std::optional<MergePreview> take(const std::string& token, const std::string& workspaceId,
                                                   const std::string& userId);
    // Puts a taken preview back (an apply refused before it changed anything).
    void putBack(const std::string& token, MergePreview preview);

private:
    struct Kept
    {
        std::string token;
        Clock::time_point madeAt;
        std::shared_ptr<MergePreview> preview;
    };
    void dropOld(Clock::time_point now);

    std::mutex m_mutex;
    std::deque<Kept> m_kept;
};
