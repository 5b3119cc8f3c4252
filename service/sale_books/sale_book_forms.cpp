/*
 * Reads the body of a Sale Book save into a checked request, and shapes stored vouchers for those
 * who read them. readSaleBookSave checks the fields around the form, then readForm and readLine
 * take the entry itself, with textAt and flagAt applying the same rules to every text and flag.
 * The first problem found ends the reading through `refuse`; the lines after each call count on it
 * not returning. prunedSaleBook, saleBookSummary and syncStatusOf work on a stored voucher and
 * leave the caller's own copy as it was.
 */
#include "sale_books/sale_book_forms.h"

#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMaxIdText = 80;
constexpr std::size_t kMaxNumberCharacters = 40;
constexpr std::int64_t kMaxCreditDays = 3650;

// The visible, trimmed text at `key`; empty when missing or null.
std::string textAt(const Json& object, const char* key, std::size_t most = kMaxShortText, Lines lines = Lines::one)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) refuse(std::string(key) + " must be text.");
    const auto bounded = boundedText(it->get<std::string>(), most, keepTo(key, most));
    const auto visible = visibleText(bounded, lines);
    if (!visible) refuse("Type the " + std::string(key) + " again: control characters (such as NUL) cannot be stored.");
    // Trimmed last, so text of nothing but spaces becomes empty and the callers' empty tests catch
    // it.
    return trimmed(*visible);
}

// Null counts as not sent and gives the fallback; 0, 1 or "true" are refused rather than
// converted.
bool flagAt(const Json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) refuse(std::string(key) + " must be true or false.");
    return it->get<bool>();
}

// The empty test is needed because all_of is true for an empty range. The cast keeps isalnum
// defined for bytes above 127, which may be negative as char.
bool plainId(const std::string& id)
{
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The order part of the line is read by readOrderLine; the fields added here tie it to its source
// order and are empty when not sent.
SaleBookLineRequest readLine(const Json& line, std::size_t index)
{
    SaleBookLineRequest out;
    out.line = readOrderLine(line, index);
    out.lineId = textAt(line, "lineId", kMaxIdText);
    out.sourceOrderId = textAt(line, "sourceOrderId", kMaxIdText);
    out.sourceOrderNumber = textAt(line, "sourceOrderNumber", kMaxNumberCharacters);
    out.sourceLineId = textAt(line, "sourceLineId", kMaxIdText);
    return out;
}

SaleBookFormRequest readForm(const Json& form)
{
    if (!form.is_object()) refuse("The Sale Book entry is missing.");
    SaleBookFormRequest out;
    // In the order the composer checks them, so the first thing to fix is named first.
    out.leadId = textAt(form, "leadId", kMaxIdText);
    if (out.leadId.empty()) refuse("Choose a customer / Tally party first.");
    out.tallyVoucherType = textAt(form, "tallyVoucherType", kMaxIdText);
    if (out.tallyVoucherType.empty()) refuse("Choose a Tally Sale Book first.");
    const auto lines = form.find("lines");
    if (lines == form.end() || !lines->is_array() || lines->empty())
        refuse("Add at least one item to this Sale Book entry.");
    // Checked before any line is read, so an oversized entry is refused without working through
    // it.
    if (lines->size() > kMaxSaleBookLines)
        refuse("A Sale Book entry holds at most " + std::to_string(kMaxSaleBookLines) + " lines; this one has " +
               std::to_string(lines->size()) + ". Split it into two entries.");
    for (std::size_t i = 0; i < lines->size(); ++i) out.lines.push_back(readLine((*lines)[i], i));

    out.number = textAt(form, "number", kMaxNumberCharacters);
    out.voucherDate = textAt(form, "voucherDate");
    // An empty date is let through. One that is given must be a real calendar day and also lie
    // within the business range.
    if (!out.voucherDate.empty() && !(isCalendarDay(out.voucherDate) && isBusinessDate(out.voucherDate)))
        refuse(std::string("Enter the voucher date as YYYY-MM-DD, from ") + kFirstBusinessDay + " to " + kLastBusinessDay +
               ".");
    out.tallyVoucherClass = textAt(form, "tallyVoucherClass", kMaxIdText);
    out.salesLedgerName = textAt(form, "salesLedgerName", kMaxIdText);
    if (out.salesLedgerName.empty()) out.salesLedgerName = "Sales";
    out.godownName = textAt(form, "godownName", kMaxIdText);
    if (out.godownName.empty()) out.godownName = "Main Location";
    out.reference = textAt(form, "reference");
    out.transportName = textAt(form, "transportName");
    out.agentName = textAt(form, "agentName");
    out.paymentTerms = textAt(form, "paymentTerms");
    // Null means no credit days were given, which stays distinct from 0 days.
    out.creditDays = nullptr;
    if (const auto days = form.find("creditDays"); days != form.end() && !days->is_null())
        out.creditDays = wholeNumber(*days, 0, kMaxCreditDays, "Enter the credit days as a whole number up to 3650.");
    out.gstin = textAt(form, "gstin");
    out.address = textAt(form, "address", kMaxLongText, Lines::many);
    out.notes = textAt(form, "notes", kMaxLongText, Lines::many);
    if (const auto discount = form.find("discountBps"); discount != form.end() && !discount->is_null())
        out.discountBps = wholeNumber(*discount, 0, kMaxBasisPoints,
                                      "Discount must be between 0 and " + percentOf(kMaxBasisPoints) + ".");
    // Anything but exactly "unit", a missing value included, is read as "pack" and not refused.
    out.entryMode = textAt(form, "entryMode") == "unit" ? "unit" : "pack";
    // The two defaults differ: a confirmation has to be sent to count, while an entry is marked
    // for Tally unless the client says false.
    out.confirmPendingRemainder = flagAt(form, "confirmPendingRemainder", false);
    out.syncToTally = flagAt(form, "syncToTally", true);
    return out;
}

} // namespace

// `save` decides what is required: a new entry must bring its own id, a change must bring
// expectedVersion. Both need a mutationId and a form.
SaleBookSaveRequest readSaleBookSave(const Json& body, SaleBookSave save)
{
    SaleBookSaveRequest out;
    out.mutationId = textAt(body, "mutationId", kMaxIdText);
    if (out.mutationId.empty()) refuse("A save of a Sale Book entry needs its mutationId.");
    // For a change, an id in the body is not read, and `out.id` keeps its initial value.
    if (save == SaleBookSave::create) {
        out.id = textAt(body, "id", kMaxIdText);
        if (!plainId(out.id)) refuse("A new Sale Book entry needs an id of letters, digits and hyphens.");
    }
    if (const auto version = body.find("expectedVersion"); version != body.end() && !version->is_null())
        out.expectedVersion = wholeNumber(*version, 0, std::int64_t(1) << 40, "expectedVersion must be a whole number.");
    // A change without the version it was made on would skip the conflict check.
    if (save == SaleBookSave::change && !out.expectedVersion)
        refuse("Send the Sale Book entry's version (expectedVersion) with the change.");
    const auto form = body.find("form");
    // A form that is present but null gets past this test and is refused by readForm with the same
    // message.
    if (form == body.end()) refuse("The Sale Book entry is missing.");
    out.form = readForm(*form);
    return out;
}

// Gives one of kSyncStates, "local" or "needs_attention". A voucher with no tallySync object, or
// no status text in it, has no sync to report and is "local".
std::string syncStatusOf(const Json& voucher)
{
    const auto sync = voucher.find("tallySync");
    if (sync == voucher.end() || !sync->is_object()) return "local";
    const auto status = sync->find("status");
    if (status == sync->end() || !status->is_string() || status->get_ref<const std::string&>().empty()) return "local";
    for (const auto* known : kSyncStates)
        if (*status == known) return known;
    // A status that is there but not in the list is shown as needing attention, so it does not
    // pass for an entry that was never sent.
    return "needs_attention";
}

Json prunedSaleBook(Json voucher, const SaleBookRights& rights)
{
    if (rights.rates || !voucher.is_object()) return voucher;
    for (const auto* key : kSaleBookMoneyKeys) voucher.erase(key);
    // Tells the reader that amounts were held back, as opposed to never having been there. With
    // the rates right the voucher returns earlier, without this mark being added.
    voucher["ratesHidden"] = true;
    if (const auto lines = voucher.find("lines"); lines != voucher.end() && lines->is_array())
        for (auto& line : *lines)
            if (line.is_object())
                for (const auto* key : kSaleBookLineRateKeys) line.erase(key);
    return voucher;
}

// Drops just the lines. The voucher's own amounts stay in, so a reader without the rates right
// still needs prunedSaleBook applied.
Json saleBookSummary(const Json& voucher)
{
    Json summary = voucher;
    summary.erase("lines");
    return summary;
}
