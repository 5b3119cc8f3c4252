/*
 * Turns one article record into the detail panel's texts and holds the panel's working copy while
 * it is open. The free functions read what they are given and keep no state. The state object
 * keeps the chosen audience apart from the copy until a save sends it. Save, archive and stop
 * build a request and go through write(), which marks the object busy, calls the service, then
 * asks the panel to close or keeps the failure text. These calls suspend, so the object may be
 * closed or destroyed when they resume, and it is tested again after each wait.
 */
#include "catalogue/catalogue_detail_state.h"

#include "api/api_exception.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/record_reader.h"
#include "api/values.h"

#include <array>
#include <coroutine>
#include <utility>

namespace {

constexpr auto kUnclassified = "unclassified";
constexpr auto kNoValue = "—";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Null, "" and [] are blank; 0, false and a string of spaces are not, so a minimum quantity of 0
// is shown as a value and not as the dash.
bool blank(const Json& value)
{
    return value.is_null() || (value.is_string() && value.get<std::string>().empty()) ||
           (value.is_array() && value.empty());
}

// Anything that is not a list counts as 0, so callers need no test of their own for a missing
// field.
qsizetype countOf(const Json& list) { return list.is_array() ? qsizetype(list.size()) : 0; }

}  // namespace

// With isOwner false and no access record yet, stock and rates are offered and the rest is not;
// with isOwner true, everything but archive is offered.
DetailOffers detailOffers(const SalesApi& api, bool isOwner)
{
    // Before the access record is loaded the owner flag answers, except where a right names its own.
    const Rights rights(&api, isOwner);
    const auto can = [&rights](Right right) { return rights.holds(right, Unloaded::owner); };
    DetailOffers offers;
    offers.photos = can(Right::cataloguePhotos);
    offers.stock = rights.holds(Right::catalogueStock, Unloaded::granted);
    offers.rates = rights.holds(Right::catalogueRates, Unloaded::granted);
    offers.notes = can(Right::catalogueNotesView) || can(Right::catalogueNotes);
    offers.archive = rights.holds(Right::catalogueArchive, Unloaded::refused);
    // The notes right alone is enough for the edit dialog, while the barcode editor needs
    // catalogueEdit itself.
    offers.edit = can(Right::catalogueEdit) || can(Right::catalogueNotes);
    offers.barcodes = can(Right::catalogueEdit);
    offers.adjust = can(Right::tallyAdjust);
    offers.stopUpdate = can(Right::tallyWrite) || can(Right::tallyAdjust);
    offers.classify = can(Right::catalogueClassify);
    return offers;
}

QStringList detailFieldLines(const Json& item)
{
    QStringList lines;
    // The labels of the catalogue's columns and of the article form.
    static constexpr std::array<std::pair<const char*, const char*>, 9> kFields{{
        {"sku", "Article code"},
        {"category", "Group"},
        {"packingQuantity", "Pieces per box"},
        {"setOf", "Set of"},
        {"description", "Description"},
        {"sizes", "Sizes"},
        {"colors", "Colours"},
        {"unit", "Selling unit"},
        {"minQty", "Minimum quantity"},
    }};
    // A line is made for each key even when the record lacks it, so the number and order of lines
    // stay fixed: no sizes gives "Sizes: —".
    for (const auto& [key, label] : kFields) {
        const Json value = valueAt(item, key);
        lines << QString::fromLatin1(label) + QStringLiteral(": ") + (blank(value) ? text(kNoValue) : articleValueText(value));
    }
    return lines;
}

QString detailBarcodeLine(const Json& item)
{
    QString line = QStringLiteral("Barcode: ") + text(kNoValue);
    // The first field with text left after trimming wins: barcode "  " and tallyBarcode "8901"
    // give "Barcode: 8901", and the article code is the last resort.
    for (const char* key : {"barcode", "tallyBarcode", "sku"}) {
        // New articles carry empty barcodes: those are not a barcode to show.
        const QString value = qs(jsonText(valueAt(item, key))).trimmed();
        if (value.isEmpty()) continue;
        line = QStringLiteral("Barcode: ") + value;
        break;
    }
    // The count is added whatever the loop found, so three variants without a main barcode read
    // "Barcode: — · 3 variant barcode(s)".
    if (const qsizetype variants = countOf(valueAt(item, "variantBarcodes")); variants > 0)
        line += QStringLiteral(" · ") + QString::number(variants) + QStringLiteral(" variant barcode(s)");
    return line;
}

QString detailBarcodesButtonText(const Json& item)
{
    const qsizetype rows = countOf(valueAt(item, "variantBarcodes"));
    return rows > 0 ? QStringLiteral("Barcodes (") + QString::number(rows) + QStringLiteral(")")
                    : QStringLiteral("Barcodes & labels");
}

QString detailRateLine(const Json& item)
{
    // A missing rate is not a rate of nothing.
    const Json rate = valueAt(item, "pricePaise");
    // Only a JSON number is a rate: 0 goes through money() and is shown, while null or the text
    // "500" gives "Not set".
    const QString shown = rate.is_number() ? money(rate) : QStringLiteral("Not set");
    return QStringLiteral("Rate: ") + shown + QStringLiteral(" · GST not included");
}

std::optional<QString> detailNoteLine(const Json& item)
{
    const Json note = valueAt(item, "note");
    const QString noteText = qs(jsonText(valueAt(note, "text")));
    if (noteText.isEmpty()) return std::nullopt;
    const Json pinned = valueAt(note, "pinned");
    // The type is tested before get<bool>(), which throws on other types; 1 or the text "true"
    // leaves the note unpinned.
    const bool isPinned = pinned.is_boolean() && pinned.get<bool>();
    return (isPinned ? QStringLiteral("PINNED NOTE · ") : QStringLiteral("NOTE · ")) + noteText;
}

std::optional<QString> detailTallyWriteLine(const Json& item)
{
    const Json write = valueAt(item, "tallyWrite");
    if (write.is_null()) return std::nullopt;
    return QStringLiteral("Tally write: ") + qs(jsonText(valueAt(write, "status")));
}

// Decided by exclusion: a status this code does not know, such as "failed", counts as pending and
// can still be stopped.
bool tallyUpdatePending(const Json& item)
{
    const Json write = valueAt(item, "tallyWrite");
    if (write.is_null()) return false;
    const std::string status = jsonText(valueAt(write, "status"));
    return status != "synced" && status != "cancelled";
}

std::optional<QString> detailSuggestionLine(const Json& item, const Json& audienceLabels)
{
    const Json suggested = valueAt(item, "suggestedAudience");
    if (suggested.is_null()) return std::nullopt;
    const std::string key = jsonText(suggested);
    // A suggestion of "unclassified" proposes nothing to the user, so it gets no line.
    if (key == kUnclassified) return std::nullopt;
    // A key the page does not know is shown as it is.
    const Json label = valueAt(audienceLabels, key.c_str());
    const QString shown = label.is_null() ? qs(key) : qs(jsonText(label));
    return QStringLiteral("Suggested from name/group: ") + shown + QStringLiteral(". Review before saving.");
}

// A label of spaces counts as none. The index starts at 0, so an unlabelled, non-primary entry at
// index 2 reads "Photo 3".
QString detailPhotoCaption(const Json& entry, int index)
{
    const QString label = qs(jsonText(valueAt(entry, "label"))).trimmed();
    if (!label.isEmpty()) return label;
    const Json primary = valueAt(entry, "primary");
    if (primary.is_boolean() && primary.get<bool>()) return QStringLiteral("Primary");
    return QStringLiteral("Photo ") + QString::number(index + 1);
}

QString extraPhotoButtonText(int entries)
{
    // 0 and 1 entries share the first text; 5 entries give "(5/13)".
    if (entries < 2) return QStringLiteral("Add extra colour photos (up to 12)");
    return QStringLiteral("Add more colour photos (") + QString::number(entries) + QStringLiteral("/13)");
}

std::vector<std::pair<QString, QString>> detailAudienceChoices(const Json& audienceLabels)
{
    std::vector<std::pair<QString, QString>> choices;
    // Without a label map the choice is empty. The "all" key is left out below because it is a
    // filter value, not an audience an article can have.
    if (!audienceLabels.is_object()) return choices;
    for (const auto& [key, label] : audienceLabels.items())
        if (key != kAllFilterKey) choices.emplace_back(qs(key), qs(jsonText(label)));
    return choices;
}

// A record that is not an object becomes an empty one, since takePhotos later writes into the copy
// by key.
CatalogueDetailState::CatalogueDetailState(SalesApi& api, Json article, QObject* parent)
    : QObject(parent), m_api(&api), m_item(article.is_object() ? std::move(article) : Json::object())
{
    const QString audience = trimmedTextAt(m_item, "audience");
    m_audience = audience.isEmpty() ? text(kUnclassified) : audience;
}

// A choice made while a write runs is dropped, as the request already under way carries the
// earlier audience.
void CatalogueDetailState::setAudience(const QString& key)
{
    if (m_busy || m_closed || key == m_audience) return;
    m_audience = key;
    emit changed();
}

// Keys the answer lacks keep their old values. No changed() is raised here, unlike in
// takeSavedArticle, so the caller has to redraw the photos.
void CatalogueDetailState::takePhotos(const Json& answer)
{
    if (m_closed || !answer.is_object()) return;
    for (const char* key : {"photos", "photoCount", "photoVersion"})
        if (answer.contains(key)) m_item[key] = answer[key];
}

void CatalogueDetailState::takeSavedArticle(const Json& saved)
{
    if (m_closed || !saved.is_object()) return;
    // The chosen audience is left alone, so a choice not yet saved survives a barcode save.
    m_item = mergedArticle(m_item, saved);
    emit changed();
}

QCoro::Task<void> CatalogueDetailState::write(QString path, QString method, Json body)
{
    // The object can be destroyed while the call is awaited. After that not even m_closed may be
    // read, which is why each test below asks self first.
    const QPointer<CatalogueDetailState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_error.reset();
    emit changed();
    try {
        // Thrown inside the try, so a workspace that has gone ends up in error() like a failed
        // call.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        co_await api->call(path, method, std::move(body));
        // The article changed even when the panel went meanwhile: the page's reload on closing
        // may have run before this write landed.
        if (api) api->notifyWorkspaceChanged();
        if (!self || m_closed) co_return;
        // Busy is cleared before closeRequested, so whoever closes the panel finds no write
        // running.
        m_busy = false;
        emit changed();
        emit closeRequested();
        co_return;
    } catch (const std::exception& error) {
        if (!self || m_closed) co_return;
        m_error = failureText(error);
    }
    m_busy = false;
    emit changed();
}

QCoro::Task<void> CatalogueDetailState::save()
{
    if (m_busy || m_closed) co_return;
    Json entry = Json::object();
    entry["id"] = valueAt(m_item, "id");
    entry["updatedAt"] = valueAt(m_item, "updatedAt");
    Json body = Json::object();
    body["items"] = Json::array({entry});
    body["audience"] = us(m_audience);
    // A repeat of the same classification keeps its id, so the service answers it once.
    body["requestId"] = us(m_classifyRequests.idFor(body));
    co_await write(QStringLiteral("/catalogue/classification"), QStringLiteral("PUT"), std::move(body));
}

QCoro::Task<void> CatalogueDetailState::toggleArchive()
{
    if (m_busy || m_closed) co_return;
    const Json archived = valueAt(m_item, "archived");
    // Only a boolean true means restore; a missing or non-boolean value is sent as archived: true.
    const bool archiving = !(archived.is_boolean() && archived.get<bool>());
    Json body = Json::object();
    body["ids"] = Json::array({valueAt(m_item, "id")});
    body["archived"] = archiving;
    // The right side is evaluated first, so idFor sees the body without a requestId and a repeat
    // compares equal. This keeper is separate from the one in save(), so neither kind of request
    // disturbs the other's id.
    body["requestId"] = us(m_archiveRequests.idFor(body));
    co_await write(QStringLiteral("/catalogue/items/archive"), QStringLiteral("POST"), std::move(body));
}

QCoro::Task<void> CatalogueDetailState::stopPendingUpdate(Confirmation confirm)
{
    // An empty function is refused here because calling it would throw.
    if (m_busy || m_closed || !confirm) co_return;
    const QPointer<CatalogueDetailState> self(this);
    const bool confirmed = co_await confirm();
    // The object is not busy while the question is open, so a save may have started or the panel
    // closed meanwhile; the tests are therefore made again.
    if (!self || m_closed || m_busy || !confirmed) co_return;
    co_await write(articleItemPath(m_item, "write-cancel"), QStringLiteral("POST"), Json::object());
}
