/*
 * Keeps the heavy photo and card work off the calling thread and remembers finished cards. A
 * render looks up a key built from the record, draws on a miss and stores the result. The list
 * holds the cards in order of use, the index points into it and m_total sums their bytes, so keep
 * changes all three together. Nothing here locks them, so calls on one renderer belong on one
 * thread.
 */
#include "sharing/cards/catalogue_cards.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "sharing/cards/card_layout.h"
#include "sharing/cards/share_fonts.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace {

constexpr int kPreviewWidth = 540;

Json memberOf(const Json& card, const char* key)
{
    if (!card.is_object()) return Json();
    const auto it = card.find(key);
    return it == card.end() ? Json() : *it;
}

QByteArray previewOf(const QByteArray& photo)
{
    const QImage image = decodePhotoAt(photo, [](QSize encoded) {
        const int width = std::min(encoded.width(), kPreviewWidth);
        // decodePhotoAt has refused zero widths by now, so the division holds: 4000 x 3000 becomes
        // 540 x 405.
        return QSize(width, std::max(1, int(std::round(double(encoded.height()) * width / encoded.width()))));
    });
    QByteArray bytes;
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    if (!QImageWriter(&target, "png").write(image) || bytes.isEmpty())
        throw ApiException(QStringLiteral("The photo preview could not be prepared."));
    return bytes;
}

}  // namespace

QCoro::Task<QByteArray> renderCatalogueCard(Json card, std::optional<QByteArray> photo)
{
    // The fonts must be registered before the worker measures any text.
    co_await prepareShareFonts();
    auto draw = [card = std::move(card), photo = std::move(photo)] { return drawCatalogueCard(card, photo); };
    co_return co_await offThread(std::move(draw));
}

QString catalogueDetailText(const Json& detail)
{
    const Json value = memberOf(detail, "value");
    const Json showLabel = memberOf(detail, "showLabel");
    if (showLabel.is_boolean() && !showLabel.get<bool>()) return qs(jsonText(value));
    return qs(jsonText(memberOf(detail, "label"))) + QStringLiteral(": ") + qs(jsonText(value));
}

QCoro::Task<QByteArray> cataloguePreviewPhoto(QByteArray photo)
{
    auto job = [photo = std::move(photo)] { return previewOf(photo); };
    co_return co_await offThread(std::move(job));
}

// The photo counts by id, version and length, not by its bytes, so new bytes of equal length need
// a new version to be drawn afresh.
std::string CatalogueCardRenderer::cacheKey(const Json& card, const std::optional<QByteArray>& photo)
{
    Json key = Json::object();
    key["id"] = memberOf(card, "id");
    key["photoId"] = memberOf(card, "photoId");
    key["version"] = memberOf(card, "photoVersion");
    key["hasPhoto"] = photo.has_value();
    key["photoLen"] = photo ? Json(photo->size()) : Json();
    key["number"] = memberOf(card, "number");
    key["details"] = memberOf(card, "details");
    return key.dump();
}

std::optional<QByteArray> CatalogueCardRenderer::cached(const std::string& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    // Splicing moves the node without invalidating the iterator the index holds.
    m_entries.splice(m_entries.end(), m_entries, it->second);
    return it->second->second;
}

void CatalogueCardRenderer::keep(const std::string& key, const QByteArray& bytes)
{
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_total -= it->second->second.size();
        m_entries.erase(it->second);
        m_index.erase(it);
    }
    const qint64 length = bytes.size();
    // With 30 MiB held, a 4 MiB card evicts from the front until at most 28 MiB remain. The index
    // entry goes before the list node because its key is read from that node.
    while (!m_entries.empty() && m_total + length > kCapacity) {
        m_total -= m_entries.front().second.size();
        m_index.erase(m_entries.front().first);
        m_entries.pop_front();
    }
    if (length > kCapacity) return;
    m_entries.emplace_back(key, bytes);
    m_index[key] = std::prev(m_entries.end());
    m_total += length;
}

QCoro::Task<QByteArray> CatalogueCardRenderer::render(Json card, std::optional<QByteArray> photo)
{
    // The key is taken before card and photo are moved away.
    const std::string key = cacheKey(card, photo);
    if (auto hit = cached(key)) co_return *hit;
    QByteArray bytes = co_await renderCatalogueCard(std::move(card), std::move(photo));
    countDrawn();
    keep(key, bytes);
    co_return bytes;
}
