#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class SalesApi;

// One detail field of the article edit dialog, in the order of editors, checks and request keys.
struct ArticleEditField
{
    const char* key;
    const char* label;
    int lines = 1;
};

[[nodiscard]] const std::vector<ArticleEditField>& articleEditFields();
// "/catalogue/items/<id>/<action>", the id percent-encoded so that it names one item only.
[[nodiscard]] QString articleItemPath(const Json& article, const char* action);
// A stored value as a user reads it: a list as its entries joined by ", ", else its text.
[[nodiscard]] QString articleValueText(const Json& value);
// The field under a key as a user reads it; missing or null gives empty text.
[[nodiscard]] QString articleTextAt(const Json& article, const char* key);
// The editor's first text: the stored value as text; the rate in rupees with two decimals.
[[nodiscard]] QString articleFieldText(const Json& article, const char* key);

// Booking policies: values and labels in the order offered.
[[nodiscard]] const QStringList& bookingPolicies();
[[nodiscard]] QString bookingPolicyLabel(const QString& policy);
[[nodiscard]] QString initialBookingPolicy(const Json& article);

// The detail values of one save attempt, as typed.
struct ArticleEditInput
{
    std::vector<QString> texts;  // one per articleEditFields() entry
    std::optional<Json> customValues;  // set once the custom field editor reported a change
    std::optional<QString> policy;     // set when the policy may be changed
    bool rates = true;                 // without the rate right the rate is never sent
};

// The fields whose text the user changed from what the dialog showed at the start. A changed
// rate or minimum quantity that does not read throws ApiException (status 0) with the reader's text.
// Touched custom fields go whole; a stored one the user cleared goes as null, which removes it.
[[nodiscard]] Json changedArticleFields(const Json& original, const QString& initialPolicy, const ArticleEditInput& input);

// Keeps one requestId while the request sent stays the same, so a retry is recognised.
class EditRequestKeeper
{
public:
    QString idFor(const Json& request);
    // The service took the request: the next one is a new request whatever it holds.
    void forget();

private:
    std::optional<std::string> m_lastRequest;
    QString m_id;
};

[[nodiscard]] Json articleEditBody(const Json& working, const QString& requestId, const Json& fields, bool deferSync);
[[nodiscard]] Json articleNoteBody(qint64 revision, const QString& text, bool pinned);
// The note body with the requestId that lets the service answer a replayed save with its first answer.
[[nodiscard]] Json articleNoteBody(const Json& note, const QString& requestId);

// The note the dialog opens with.
struct ArticleNoteStart
{
    QString text;
    bool pinned = true;
    qint64 revision = 0;
};
[[nodiscard]] ArticleNoteStart articleNoteStart(const Json& article);

// The barcode box: "Barcodes · <first present>" and its caption.
[[nodiscard]] QString barcodeHeading(const Json& article);
[[nodiscard]] QString barcodeCaption(const Json& article);
// The working copy after a barcode save: the returned entries over it.
[[nodiscard]] Json mergedArticle(const Json& working, const Json& returned);
[[nodiscard]] QString barcodeSavedMessage(const Json& returned);
// The message after a detail save: the service's tallyWrite message, else the fixed text.
[[nodiscard]] QString detailSavedMessage(const Json& answer);
