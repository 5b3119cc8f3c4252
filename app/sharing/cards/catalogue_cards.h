#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

#include <list>
#include <optional>
#include <unordered_map>

// One numbered catalogue card as PNG bytes: heading, the approved photo, the approved detail
// lines. Drawn off the interface thread; throws ApiException (status 0) for a card that cannot
// be drawn.
QCoro::Task<QByteArray> renderCatalogueCard(Json card, std::optional<QByteArray> photo);

// The one-line text of a detail entry, as the catalogue PDF prints it.
[[nodiscard]] QString catalogueDetailText(const Json& detail);

// The photo at most 540 pixels wide, as PNG, for the review step.
QCoro::Task<QByteArray> cataloguePreviewPhoto(QByteArray photo);

// Cards drawn recently, by content, at most 32 MiB of them; one per share dialog.
class CatalogueCardRenderer
{
public:
    static constexpr qint64 kCapacity = 32LL * 1024 * 1024;

    QCoro::Task<QByteArray> render(Json card, std::optional<QByteArray> photo);

    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] int size() const { return static_cast<int>(m_entries.size()); }
    // How many cards were drawn rather than answered from the cache.
    [[nodiscard]] int drawn() const { return m_drawn; }
    [[nodiscard]] static std::string cacheKey(const Json& card, const std::optional<QByteArray>& photo);

    // The cache's two halves, for callers that draw several cards at once on workers (the package
    // export) while the cache itself stays on the interface thread. A hit becomes the most
    // recently used entry.
    [[nodiscard]] std::optional<QByteArray> cached(const std::string& key);
    // Keeps freshly drawn bytes, evicting the least recently used cards as needed; a card larger
    // than the whole capacity is not kept.
    void keep(const std::string& key, const QByteArray& bytes);
    void countDrawn() { ++m_drawn; }

private:
    using Entry = std::pair<std::string, QByteArray>;
    std::list<Entry> m_entries;  // least recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    qint64 m_total = 0;
    int m_drawn = 0;
};
