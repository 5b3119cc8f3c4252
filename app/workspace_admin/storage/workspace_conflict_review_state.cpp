/*
 * Turns the service's conflict preview into records the dialog can show, and keeps the owner's
 * choices. The constructor filters and formats once; afterwards only the choices change. Choices
 * are nested objects, record key first and field name second, and complete() checks them against
 * the kept records.
 */
#include "workspace_admin/storage/workspace_conflict_review_state.h"

#include <QList>

namespace {

constexpr qsizetype kShownCharacters = 300;
constexpr auto kPhotoKind = "catalogue-photo";
constexpr auto kPhotoField = "data";
constexpr auto kPhotoDiffers = "The product photo differs.";

bool flagAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Returns a shared null instead of failing, so lookups in malformed input can be chained. The
// reference otherwise points into `map`, which must outlive it.
const Json& at(const Json& map, const char* key)
{
    static const Json missing;
    if (!map.is_object()) return missing;
    const auto it = map.find(key);
    return it == map.end() ? missing : *it;
}

// Tests the opening bytes for PNG, JPEG, GIF and WebP. A WebP file has a four-byte size after
// RIFF, so its own mark sits at offset 8.
bool looksLikePicture(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8") ||
           (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

// A photo's bytes when the review carries them: base64 text, with or without a data-URL head. A
// photo's version (what the service usually sends) is no picture.
QByteArray photoBytes(const Json& value)
{
    if (!value.is_string()) return {};
    QByteArray text = QByteArray::fromStdString(value.get<std::string>());
    // Without a comma indexOf gives -1 and the text stays whole; its colon then makes the strict
    // decoding fail, so the result is empty.
    if (text.startsWith("data:")) text = text.mid(text.indexOf(',') + 1);
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // A version text can happen to be valid base64, so the decoded bytes must also look like a
    // picture.
    return decoded && looksLikePicture(decoded.decoded) ? decoded.decoded : QByteArray();
}

}  // namespace

// A value of 300 characters is shown whole; one of 301 is cut to 300 plus the ellipsis. An emoji
// outside the basic plane takes two QChars but counts once.
QString conflictValueText(const Json& value)
{
    if (value.is_null()) return QStringLiteral("(not set)");
    const QString text = qs(jsonText(value));
    // Counted in characters, so a cut never splits one.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= kShownCharacters) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), kShownCharacters) +
           QStringLiteral("…");
}

WorkspaceConflictReviewState::WorkspaceConflictReviewState(const Json& preview)
{
    const Json& reviews = at(preview, "reviews");
    if (!reviews.is_array()) return;
    for (const Json& review : reviews) {
        // An immutable record offers no choice, so it must not hold up complete().
        if (!review.is_object() || flagAt(review, "immutable")) continue;
        const std::string kind = stringAt(review, "kind");
        ConflictReviewRecord record;
        // Also the key of the choices: kind "catalogue-photo" with id text a1 gives
        // "catalogue-photo:a1", so equal ids of different kinds stay apart.
        record.key = qs(kind) + QLatin1Char(':') + qs(jsonText(at(review, "id")));
        record.heading = qs(jsonText(at(review, "name"))) + QStringLiteral(" · ") + qs(kind);
        const Json& fields = at(review, "fields");
        if (fields.is_array()) {
            for (const Json& field : fields) {
                if (!field.is_object() || !flagAt(field, "conflict")) continue;
                ConflictReviewField shown;
                shown.field = qs(jsonText(at(field, "field")));
                if (kind == kPhotoKind && shown.field == QLatin1String(kPhotoField)) {
                    shown.comparison = QString::fromLatin1(kPhotoDiffers);
                    shown.onlinePhoto = photoBytes(at(field, "online"));
                    shown.localPhoto = photoBytes(at(field, "local"));
                } else {
                    shown.comparison = QStringLiteral("Online: ") + conflictValueText(at(field, "online")) +
                                       QStringLiteral("\nLocal: ") + conflictValueText(at(field, "local"));
                }
                record.fields.push_back(std::move(shown));
            }
        }
        // Records without a conflicting field are dropped, so each one the dialog shows has
        // something to decide.
        if (!record.fields.empty()) m_records.push_back(std::move(record));
    }
}

// Looks up without creating entries, so asking about an undecided field leaves the choices
// unchanged.
std::optional<QString> WorkspaceConflictReviewState::choice(const QString& key, const QString& field) const
{
    const Json& record = at(m_choices, us(key).c_str());
    const std::string value = stringAt(record, us(field).c_str());
    if (value.empty()) return std::nullopt;
    return qs(value);
}

// Ignores values other than the two known ones; choosing again replaces the earlier pick.
void WorkspaceConflictReviewState::choose(const QString& key, const QString& field, const QString& value)
{
    if (value != QLatin1String(kKeepOnline) && value != QLatin1String(kUseLocal)) return;
    Json& record = m_choices[us(key)];
    if (!record.is_object()) record = Json::object();
    record[us(field)] = us(value);
}

// True as well when no record was kept, since nothing is left to decide.
bool WorkspaceConflictReviewState::complete() const
{
    for (const ConflictReviewRecord& record : m_records)
        for (const ConflictReviewField& field : record.fields)
            if (!choice(record.key, field.field)) return false;
    return true;
}
