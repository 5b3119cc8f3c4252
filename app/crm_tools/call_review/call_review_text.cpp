/*
 * Reads one field of a JSON object as text, giving empty text for a non-object or an absent key,
 * and passes notices to the toast.
 */
#include "crm_tools/call_review/call_review_text.h"

#include "kit/kit_toast.h"

namespace CallReview {

QString text(const Json& map, const char* key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(jsonText(*it));
}

void message(QWidget* from, const QString& text) { toast(from, text); }

}  // namespace CallReview
