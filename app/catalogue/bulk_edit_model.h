#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The attributes one bulk edit can change, each behind its own tick.
enum class BulkAttribute
{
    Category,
    Colors,
    Sizes,
    Fabric,
    PackingQuantity,
    SetOf,
    Description,
    Unit,
    MinQty,
    Tax,
    Rate,
    Audience,
    AvailabilityPolicy,
    Archived,
};

// Audience key and its label, in the catalogue's order.
using AudienceChoices = std::vector<std::pair<QString, QString>>;

// Which optional rows the user may see.
struct BulkEditRights
{
    bool tallyWrite = false;
    bool classify = false;
    bool availabilityPolicy = false;
    bool archive = false;
    bool rates = true;  // rate and tax rows; without it they are neither shown nor sent
};

class SalesApi;
// The rights the dialog asks the service client about.
[[nodiscard]] BulkEditRights bulkEditRights(const SalesApi& api);

// What the opener hands over; the dialog fills in the rights itself.
struct BulkEditInput
{
    std::vector<Json> articles;
    QStringList categories;
    AudienceChoices audiences;
    BulkEditRights rights;
};

// Choice texts and the keys behind them.
struct BulkChoice
{
    QString key;
    QString label;
};
[[nodiscard]] const std::vector<BulkChoice>& bulkRateModes();
[[nodiscard]] const std::vector<BulkChoice>& bulkUnits();
[[nodiscard]] const std::vector<BulkChoice>& bulkPolicies();
[[nodiscard]] const std::vector<BulkChoice>& bulkArchiveStates();

// Texts of the dialog for n selected articles.
[[nodiscard]] QString bulkEditTitle(int count);
[[nodiscard]] QString bulkEditCaption(int count);
[[nodiscard]] QString bulkApplyText(int count, bool busy);

// Start values shared by all the selected articles (empty when they differ).
[[nodiscard]] QString commonText(const std::vector<Json>& articles, const char* key);
// Rupees or percent with two decimals from paise or basis points, when all are equal numbers.
[[nodiscard]] QString commonHundredths(const std::vector<Json>& articles, const char* key);
[[nodiscard]] QString commonRaw(const std::vector<Json>& articles, const char* key);

// Everything the bulk edit dialog holds, apart from its widgets.
class CatalogueBulkEditDialogState
{
public:
    static constexpr auto kPath = "/catalogue/items/bulk-edit";

    explicit CatalogueBulkEditDialogState(BulkEditInput input);

    [[nodiscard]] const BulkEditInput& input() const { return m_input; }
    [[nodiscard]] int count() const { return int(m_input.articles.size()); }
    // Whether the row is on screen for this user and catalogue.
    [[nodiscard]] bool offered(BulkAttribute attribute) const;
    [[nodiscard]] bool tallyTickOffered() const { return m_input.rights.tallyWrite; }
    // Audiences the visibility choice lists (never `all`).
    [[nodiscard]] AudienceChoices visibleAudiences() const;
    // The first category names shown as chips under the category field.
    [[nodiscard]] QStringList categoryChips() const;

    [[nodiscard]] bool ticked(BulkAttribute attribute) const { return m_ticked.count(attribute) > 0; }
    void setTicked(BulkAttribute attribute, bool on);
    [[nodiscard]] QString text(BulkAttribute attribute) const;
    void setText(BulkAttribute attribute, const QString& text);
    [[nodiscard]] const QString& rateMode() const { return m_rateMode; }
    // Changing the mode empties the rate.
    void setRateMode(const QString& mode);
    [[nodiscard]] const QString& unit() const { return m_unit; }
    void setUnit(const QString& unit) { m_unit = unit; }
    [[nodiscard]] const QString& audience() const { return m_audience; }
    void setAudience(const QString& key) { m_audience = key; }
    [[nodiscard]] const QString& policy() const { return m_policy; }
    void setPolicy(const QString& policy) { m_policy = policy; }
    [[nodiscard]] std::optional<bool> archived() const { return m_archived; }
    void setArchived(std::optional<bool> archived) { m_archived = archived; }
    [[nodiscard]] bool deferSync() const { return m_deferSync; }
    void setDeferSync(bool on) { m_deferSync = on; }

    [[nodiscard]] const Json& customValues() const { return m_customValues; }
    void setCustomValues(Json values);
    [[nodiscard]] const QStringList& customTicked() const { return m_customTicked; }
    void setCustomTicked(const QString& key, bool on);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& pendingRequestId() const { return m_requestId; }

    // The ticked attributes as the request sends them, or the first check that failed.
    struct Collected
    {
        Json fields = Json::object();
        std::optional<QString> error;
    };
    [[nodiscard]] Collected collect() const;
    // Runs the checks: on failure sets the error line and gives nothing; on success turns busy,
    // clears the error line and gives the request body.
    [[nodiscard]] std::optional<Json> begin();
    void fail(const QString& message);
    // The request identifier is used up once the service took the change.
    void succeed();

private:
    BulkEditInput m_input;
    std::set<BulkAttribute> m_ticked;
    std::map<BulkAttribute, QString> m_texts;
    QString m_rateMode;
    QString m_unit;
    QString m_audience;
    QString m_policy;
    std::optional<bool> m_archived;
    bool m_deferSync = true;
    Json m_customValues = Json::object();
    QStringList m_customTicked;
    bool m_busy = false;
    std::optional<QString> m_error;
    QString m_requestId;
    std::string m_requestBody;  // what the kept id was taken for
};
