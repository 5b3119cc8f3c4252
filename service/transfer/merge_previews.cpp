#include "transfer/merge_previews.h"

#include "access/secure_random.h"

#include <algorithm>

void MergePreviews::dropOld(Clock::time_point now)
{
    while (!m_kept.empty() && (now - m_kept.front().madeAt > kLifetime || m_kept.size() > kKept)) m_kept.pop_front();
}

std::string MergePreviews::keep(MergePreview preview)
{
    auto token = secureRandomHex(24);
    const std::lock_guard lock(m_mutex);
    m_kept.push_back({token, Clock::now(), std::make_shared<MergePreview>(std::move(preview))});
    dropOld(Clock::now());
    return token;
}

std::optional<MergePreview> MergePreviews::take(const std::string& token, const std::string& workspaceId,
                                                const std::string& userId)
{
    const std::lock_guard lock(m_mutex);
    dropOld(Clock::now());
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&token](const Kept& kept) { return kept.token == token; });
    if (it == m_kept.end() || it->preview->workspaceId != workspaceId || it->preview->userId != userId)
        return std::nullopt;
    auto preview = std::move(*it->preview);
    m_kept.erase(it);
    return preview;
}

void MergePreviews::putBack(const std::string& token, MergePreview preview)
{
    const std::lock_guard lock(m_mutex);
    m_kept.push_back({token, Clock::now(), std::make_shared<MergePreview>(std::move(preview))});
    dropOld(Clock::now());
}
