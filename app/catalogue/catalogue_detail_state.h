#pragma once

#include "api/json.h"
#include "catalogue/article_edit_model.h"
#include "catalogue/catalogue_filter_values.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class SalesApi;

// What the detail panel shows and offers, by the user's rights. Most tests fall back to the
// owner flag while no access map is loaded.
struct DetailOffers
{
    bool photos = false;      // photo strip
    bool stock = false;       // stock line (fallback allowed)
    bool rates = false;       // rate line (fallback allowed)
    bool notes = false;       // note box
    bool archive = false;     // archive or restore (fallback refused)
    bool edit = false;        // edit dialog
    bool barcodes = false;    // barcode editor
    bool adjust = false;      // physical count review
    bool stopUpdate = false;  // stopping a pending Tally update, when one is pending
    bool classify = false;    // audience choice and "Save classification"
};

[[nodiscard]] DetailOffers detailOffers(const SalesApi& api, bool isOwner);

// The panel's texts for a record.
[[nodiscard]] QStringList detailFieldLines(const Json& item);
[[nodiscard]] QString detailBarcodeLine(const Json& item);
// "Barcodes (<n>)" for n variant barcodes, else "Barcodes & labels".
[[nodiscard]] QString detailBarcodesButtonText(const Json& item);
[[nodiscard]] QString detailRateLine(const Json& item);
// "PINNED NOTE · …" or "NOTE · …"; none when the note has no text.
[[nodiscard]] std::optional<QString> detailNoteLine(const Json& item);
// "Tally write: <status>"; none without a tallyWrite value.
[[nodiscard]] std::optional<QString> detailTallyWriteLine(const Json& item);
// A tallyWrite is there and neither synced nor cancelled.
[[nodiscard]] bool tallyUpdatePending(const Json& item);
[[nodiscard]] std::optional<QString> detailSuggestionLine(const Json& item, const Json& audienceLabels);
// Under a thumbnail: the entry's label, else "Primary", else "Photo <position from 1>".
[[nodiscard]] QString detailPhotoCaption(const Json& entry, int index);
// The extra-photo upload's text for that many photo entries.
[[nodiscard]] QString extraPhotoButtonText(int entries);
// The choice's entries: every audience but "all", in the page's order (key, label).
[[nodiscard]] std::vector<std::pair<QString, QString>> detailAudienceChoices(const Json& audienceLabels);

inline constexpr auto kStopUpdateTitle = "Stop this Tally update?";
inline constexpr auto kStopUpdateText =
    "This stops pending retries. It does not undo changes already made in Tally or Nabru. Compare both records before "
    "importing or editing again.";

// The detail panel's own copy of one article and its writes. It never writes back to the page:
// a change to the article as a whole asks the panel to close, and the page reloads.
class CatalogueDetailState : public QObject
{
    Q_OBJECT

public:
    // Answers whether the user confirmed.
    using Confirmation = std::function<QCoro::Task<bool>()>;

    CatalogueDetailState(SalesApi& api, Json article, QObject* parent = nullptr);

    [[nodiscard]] const Json& item() const { return m_item; }
    [[nodiscard]] const QString& audience() const { return m_audience; }
    void setAudience(const QString& key);
    // Takes the photo fields of an answer (`photos`, `photoCount`, `photoVersion`) into the copy.
    void takePhotos(const Json& answer);
    // Puts every entry of the barcode editor's saved article over the copy, so a following
    // classification sends the new `updatedAt`.
    void takeSavedArticle(const Json& saved);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool closed() const { return m_closed; }
    // From now on results are dropped.
    void markClosed() { m_closed = true; }

    // Each write raises workspace-changed on success and then asks the panel to close; a
    // failure's text stays in error() and the panel stays open.
    QCoro::Task<void> save();
    QCoro::Task<void> toggleArchive();
    QCoro::Task<void> stopPendingUpdate(Confirmation confirm);

signals:
    void changed();
    void closeRequested();

private:
    // Runs one write that closes the panel on success; busy while it runs.
    QCoro::Task<void> write(QString path, QString method, Json body);

    QPointer<SalesApi> m_api;
    Json m_item;
    QString m_audience;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    EditRequestKeeper m_classifyRequests;
    EditRequestKeeper m_archiveRequests;
};
