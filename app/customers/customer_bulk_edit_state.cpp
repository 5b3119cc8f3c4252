/*
 * Keeps the data and rules of one edit applied to several customers at once, apart from any
 * widget. The constructor fills the editable values from what the selection has in common, and the
 * ticks decide which of them collect() puts into the request body. save() runs collect(), sends
 * the body and keeps the outcome, while loadOptions() separately brings in choices and staff. Both
 * are coroutines that the object may not outlive, so they check a guarded pointer after waiting.
 * Ticks and finished requests are announced through updated().
 */
#include "customers/customer_bulk_edit_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/record_reader.h"
#include "api/values.h"
#include "customers/sales_stages.h"


namespace {

constexpr auto kLost = "Lost";

// A shared value outside the allowed list counts as no shared value, so a dropdown starts on an
// entry it really has. Customers that all have the source "Tally" start at "WhatsApp", the first
// of bulkSources().
QString oneOf(const std::optional<QString>& common, const QStringList& allowed, const QString& otherwise)
{
    return common && allowed.contains(*common) ? *common : otherwise;
}

Json textList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values) list.push_back(value.toStdString());
    return list;
}

// What the apply's answer lists of the saved customers; an answer that lists none in a readable
// form still reports a save.
std::vector<Json> savedCopies(const Json& answer)
{
    if (!answer.is_object()) return {};
    try {
        return records(answer, "leads");
    } catch (const std::exception&) {
        // save() calls this inside its own try block, after the service has answered. An exception
        // let out here would be shown as a failed save.
        return {};
    }
}

}  // namespace

const QStringList& bulkSources()
{
    // The first entry is also the starting value when the customers differ, so reordering the list
    // changes that default.
    static const QStringList sources = {"WhatsApp", "Referral", "Exhibition", "Website", "Phone", "Other"};
    return sources;
}

const QStringList& customerLanguages()
{
    static const QStringList languages = {"English", "Hindi", "Hinglish"};
    return languages;
}

const QStringList& salesStages()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid. The constructor takes front() as its fallback, so kSalesStages must not be
    // empty.
    static const QStringList stages = [] {
        QStringList out;
        for (const char* stage : kSalesStages) out << QString::fromLatin1(stage);
        return out;
    }();
    return stages;
}

const ProfileValues& notesModes()
{
    // The first text of a pair is the key that goes into the request, the second is only shown.
    // The dialog finds the key again by its label, so labels within one list must differ.
    static const ProfileValues modes = {{"replace", "Replace existing notes"}, {"append", "Append to existing notes"}};
    return modes;
}

const ProfileValues& categoryModes()
{
    static const ProfileValues modes = {{"add", "Add to existing categories"},
                                        {"replace", "Replace existing categories"},
                                        {"remove", "Remove selected categories"}};
    return modes;
}

const ProfileValues& brandModes()
{
    static const ProfileValues modes = {
        {"add", "Add to existing brands"}, {"replace", "Replace existing brands"}, {"remove", "Remove selected brands"}};
    return modes;
}

// "Referral" and " Referral " agree after trimming, but a customer without the key differs from
// one that has text there. An empty selection gives nothing, whereas customers that all lack the
// key share an empty text.
std::optional<QString> commonCustomerText(const std::vector<Json>& customers, const char* key)
{
    std::optional<QString> common;
    for (const Json& customer : customers) {
        const QString text = trimmedTextAt(customer, key);
        if (!common) common = text;
        else if (*common != text) return std::nullopt;
    }
    return common;
}

QString commonValueText(const std::vector<Json>& customers)
{
    std::optional<double> common;
    for (const Json& customer : customers) {
        const std::optional<double> paise = numberAt(customer, "valuePaise");
        // One customer without a number leaves the field empty even if the others agree, so the
        // form doesn't suggest a value that customer lacks.
        if (!paise) return {};
        if (common && *common != *paise) return {};
        common = paise;
    }
    if (!common) return {};
    // Paise become rupees here: 150000 is shown as "1500.00". collect() turns the text back into
    // paise.
    return QString::number(*common / 100.0, 'f', 2);
}

// Gives pairs of id and shown name; the ids are what ends up in the request. An answer in neither
// of the two shapes gives an empty list, which also keeps the sharing row hidden.
ProfileValues sharingStaff(const Json& teamAnswer)
{
    // The Part's answer keeps the members under `users`; the team list elsewhere is a bare list.
    const Json* members = nullptr;
    if (teamAnswer.is_array()) members = &teamAnswer;
    else if (teamAnswer.is_object() && teamAnswer.contains("users") && teamAnswer.at("users").is_array())
        members = &teamAnswer.at("users");
    ProfileValues staff;
    if (!members) return staff;
    for (const Json& member : *members) {
        if (!member.is_object()) continue;
        if (textAt(member, "role") == QLatin1String("owner")) continue;
        // Only an explicit false drops a member; one without the flag counts as active.
        if (const auto active = member.find("active"); active != member.end() && *active == false) continue;
        const QString id = idOf(member);
        if (id.isEmpty()) continue;
        const QString name = textAt(member, "name");
        // A member without a name is listed by id, so the entry can still be recognised and
        // chosen.
        staff.emplace_back(id, name.isEmpty() ? id : name);
    }
    return staff;
}

CustomerBulkEditDialogState::CustomerBulkEditDialogState(SalesApi& api, std::vector<Json> customers, bool owner,
                                                         QObject* parent)
    : QObject(parent), m_api(&api), m_customers(std::move(customers)), m_owner(owner)
{
    // The parameter has been moved from by now, so the starting values must be read from
    // m_customers.
    stage = oneOf(commonCustomerText(m_customers, "stage"), salesStages(), salesStages().front());
    QStringList typeKeys;
    for (const auto& choice : businessTypeChoices()) typeKeys << choice.first;
    businessType = oneOf(commonCustomerText(m_customers, "businessType"), typeKeys, typeKeys.front());
    source = oneOf(commonCustomerText(m_customers, "source"), bulkSources(), bulkSources().front());
    language = oneOf(commonCustomerText(m_customers, "language"), customerLanguages(), customerLanguages().front());
    // Customers with different cities start with an empty field, the same as customers without
    // one. The same goes for the next two texts.
    city = commonCustomerText(m_customers, "city").value_or(QString());
    interest = commonCustomerText(m_customers, "interest").value_or(QString());
    lostReason = commonCustomerText(m_customers, "lostReason").value_or(QString());
    value = commonValueText(m_customers);
    // Must stay last: whatever is filled in after this snapshot would make changed() report an
    // entry the user never made.
    m_start = values();
}

QStringList CustomerBulkEditDialogState::values() const
{
    // The zero character keeps list entries apart in the comparison. With a comma, the lists
    // {"a,b"} and {"a", "b"} would both join to "a,b" and look unchanged. A new editable field has
    // to be added here, or changed() won't notice it.
    return {stage,      businessType, source, language, city, value, interest, notes, lostReason,
            followUp.value_or(QString()), clearFollowUp ? QStringLiteral("clear") : QString(), notesMode,
            categoriesMode, brandsMode, categories.join(QChar(0)), brands.join(QChar(0)), staffChosen.join(QChar(0)),
            QString::fromStdString(m_customValues.dump())};
}

bool CustomerBulkEditDialogState::changed() const
{
    // A tick counts on its own, even with no value altered. Values are compared by content, so
    // typing something and then restoring the old text counts as unchanged again.
    return !m_ticked.isEmpty() || !m_customTicked.isEmpty() || values() != m_start;
}

void CustomerBulkEditDialogState::toggle(const QString& row, bool on)
{
    if (m_busy) return;
    // A key is held at most once, however often it is switched on. The list keeps the order of
    // ticking, but collect() adds the built-in fields in its own order.
    if (on && !m_ticked.contains(row)) m_ticked << row;
    if (!on) m_ticked.removeAll(row);
    emit updated();
}

// False tells the caller that the date was not taken, so it can put the kept one back on show. An
// empty date is accepted in a ticked row and removes the kept one.
bool CustomerBulkEditDialogState::takeFollowUp(const std::optional<QString>& date)
{
    if (m_busy || !ticked(BulkRow::followUp)) return false;
    followUp = date;
    emit updated();
    return true;
}

void CustomerBulkEditDialogState::setCustomValues(Json values)
{
    // collect() looks values up by key, so anything but an object is replaced by an empty one. No
    // updated() is sent; the caller has to refresh itself.
    m_customValues = values.is_object() ? std::move(values) : Json::object();
}

// Custom fields have ticks of their own, apart from m_ticked, so a custom key can't be mistaken
// for a built-in row with the same name.
void CustomerBulkEditDialogState::setCustomTicked(const QString& key, bool on)
{
    if (m_busy) return;
    if (on && !m_customTicked.contains(key)) m_customTicked << key;
    if (!on) m_customTicked.removeAll(key);
    emit updated();
}

bool CustomerBulkEditDialogState::lostReasonShown() const
{
    // The second condition keeps a ticked row in view after the stage moves away from Lost.
    // Otherwise collect() could ask to untick a row that can't be seen.
    return (ticked(BulkRow::stage) && stage == QLatin1String(kLost)) || ticked(BulkRow::lostReason);
}

bool CustomerBulkEditDialogState::lostReasonEnabled() const
{
    // The stage tick is enough, because collect() takes the reason along with the stage Lost even
    // if the reason's own row is not ticked.
    return !m_busy && (ticked(BulkRow::lostReason) || ticked(BulkRow::stage));
}

bool CustomerBulkEditDialogState::rowEnabled(const QString& row) const
{
    if (row == QLatin1String(BulkRow::lostReason)) return lostReasonEnabled();
    return !m_busy && ticked(row);
}

// Changes nothing in the object. The first failed check returns at once with an error and no body,
// so callers must look at error before using body.
CustomerBulkEditDialogState::Collected CustomerBulkEditDialogState::collect() const
{
    Collected out;
    const bool stageLost = ticked(BulkRow::stage) && stage == QLatin1String(kLost);
    const QString reason = lostReason.trimmed();
    if (stageLost && reason.isEmpty()) {
        out.error = QStringLiteral("Enter a lost reason when stage is Lost.");
        return out;
    }
    // A lost reason belongs to lost customers only: with the stage row it goes with "Lost", without
    // it only when every selected customer is lost already.
    const bool allLost = commonCustomerText(m_customers, "stage") == QString::fromLatin1(kLost);
    // With the stage row ticked, only the new stage counts: moving lost customers to another stage
    // makes a reason unfit although all of them are lost now. A mixed or empty selection has no
    // common stage, so allLost is false.
    const bool reasonFits = stageLost || (!ticked(BulkRow::stage) && allLost);
    if (ticked(BulkRow::lostReason) && !reason.isEmpty() && !reasonFits) {
        out.error = QStringLiteral("A lost reason is kept only with the stage Lost. Set Sales stage to Lost, or "
                                   "untick Lost reason.");
        return out;
    }
    // A ticked date row without a date would wipe every selected follow-up.
    if (ticked(BulkRow::followUp) && !clearFollowUp && !followUp) {
        out.error = QStringLiteral("Pick the next follow-up date, or turn on \u201CClear follow-up date\u201D to "
                                   "remove it.");
        return out;
    }

    Json fields = Json::object();
    if (ticked(BulkRow::stage)) fields["stage"] = us(stage);
    // A blank reason is left out, so ticking this row can't empty the reasons already stored.
    if ((ticked(BulkRow::lostReason) || stageLost) && reasonFits && !reason.isEmpty())
        fields["lostReason"] = us(reason);
    if (ticked(BulkRow::city)) fields["city"] = us(city.trimmed());
    if (ticked(BulkRow::businessType)) fields["businessType"] = us(businessType);
    if (ticked(BulkRow::source)) fields["source"] = us(source);
    if (ticked(BulkRow::language)) fields["language"] = us(language);
    if (ticked(BulkRow::followUp)) {
        // Clearing wins over a date picked earlier, which stays in followUp but is not sent. The
        // check above guarantees a date in the other branch.
        if (clearFollowUp) fields["clearFollowUp"] = true;
        else fields["followUp"] = us(*followUp);
    }
    if (ticked(BulkRow::value)) {
        qint64 paise = 0;
        try {
            // A text that can't be read as an amount stops the whole edit and not just this field.
            // Zero passes; only amounts below it are refused.
            paise = parseHundredths(value);
        } catch (const std::exception& error) {
            out.error = QStringLiteral("Invalid value: ") + failureText(error);
            return out;
        }
        if (paise < 0) {
            out.error = QStringLiteral("Enter a non-negative opportunity value.");
            return out;
        }
        fields["valuePaise"] = paise;
    }
    if (ticked(BulkRow::interest)) fields["interest"] = us(interest.trimmed());
    if (ticked(BulkRow::notes)) {
        fields["notes"] = us(notes.trimmed());
        fields["notesMode"] = us(notesMode);
    }
    if (ticked(BulkRow::categoryIds)) {
        fields["categoryIds"] = textList(categories);
        fields["categoryIdsMode"] = us(categoriesMode);
    }
    if (ticked(BulkRow::preferredBrands)) {
        fields["preferredBrands"] = textList(brands);
        fields["preferredBrandsMode"] = us(brandsMode);
    }
    // The ownership test is repeated here, so the field stays out of the request for anyone else
    // even if its row was ticked.
    if (m_owner && ticked(BulkRow::sharedWithUserIds)) fields["sharedWithUserIds"] = textList(staffChosen);
    if (!m_customTicked.isEmpty()) {
        Json custom = Json::object();
        for (const QString& key : m_customTicked) {
            const std::string name = us(key);
            // A ticked custom field with nothing entered is sent as null, so the key is still part
            // of the request.
            custom[name] = m_customValues.contains(name) ? m_customValues.at(name) : Json();
        }
        fields["customFields"] = std::move(custom);
    }
    // Tests what was gathered and not the ticks, since a ticked row may add nothing, such as a
    // blank lost reason.
    if (fields.empty()) {
        out.error = QStringLiteral("Tick at least one customer field to update.");
        return out;
    }

    Json ids = Json::array();
    Json versions = Json::object();
    for (const Json& customer : m_customers) {
        const std::string id = us(idOf(customer));
        ids.push_back(id);
        // The version as read: a customer changed since makes the service refuse the whole edit.
        const auto at = customer.find("updatedAt");
        // A customer without the time stamp gets null, so there is an entry for the id all the
        // same.
        versions[id] = at == customer.end() ? Json() : *at;
    }
    out.body = Json::object();
    out.body["ids"] = std::move(ids);
    out.body["fields"] = std::move(fields);
    out.body["versions"] = std::move(versions);
    return out;
}

QCoro::Task<void> CustomerBulkEditDialogState::loadOptions()
{
    if (!m_api) co_return;
    // The dialog may close while a request runs and take this object with it. After each wait,
    // self has to be tested before a member is read.
    const QPointer<CustomerBulkEditDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    ProfileOptions options;
    try {
        options = co_await loadProfileOptions(*api);
    } catch (const std::exception&) {
        // Without options the cities still come from the built-in list; the choosers list nothing.
        co_return;
    }
    ProfileValues staff;
    // Order matters: self is tested before m_owner is read. Nobody but the owner causes the team
    // request.
    if (self && m_owner && api) {
        try {
            const Json team = co_await api->call(QStringLiteral("/team"));
            staff = sharingStaff(team);
        } catch (const std::exception&) {
            // A failed team request costs only the staff list; the profile options already loaded
            // are still stored below.
            staff.clear();
        }
    }
    if (!self) co_return;
    m_options = std::move(options);
    m_staff = std::move(staff);
    emit updated();
}

QCoro::Task<bool> CustomerBulkEditDialogState::save()
{
    // A second call during a running save ends here, so the same edit is not sent twice.
    if (m_busy || !m_api) co_return false;
    Collected collected = collect();
    if (collected.error) {
        m_error = collected.error;
        emit updated();
        co_return false;
    }
    const QPointer<CustomerBulkEditDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    // Set before the wait, because the user can go on clicking while it lasts. The signal that
    // follows lets the view lock its controls and drop the old error.
    m_busy = true;
    m_error.reset();
    emit updated();
    std::optional<QString> failure;
    std::vector<Json> saved;
    try {
        const QString path = QString::fromLatin1(kPath);
        const QString method = QStringLiteral("PUT");
        // The path, method and body are named locals of the coroutine, so they live on until the
        // answer is there.
        const Json answer = co_await api->call(path, method, collected.body);
        saved = savedCopies(answer);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!failure) {
        // The customers changed whether or not the dialog is still there.
        if (api) api->notifyWorkspaceChanged();
    }
    // With the object gone, the result is still returned, but no member may be touched from here
    // on.
    if (!self) co_return !failure;
    // Reached after success and failure alike; otherwise the form would stay locked after an error
    // and could not be sent again.
    m_busy = false;
    m_error = failure;
    m_saved = std::move(saved);
    emit updated();
    co_return !failure;
}

QString customerBulkEditTitle(int count)
{
    return QStringLiteral("Bulk edit ") + counted(count, QStringLiteral("customer"));
}

QString customerBulkEditCaption(int count)
{
    return QStringLiteral("Tick only the fields you want to alter across all %1. Unticked "
                          "fields keep each customer\u2019s current value.")
        .arg(counted(count, QStringLiteral("selected customer")));
}

QString customerBulkApplyText(int count)
{
    return QStringLiteral("Apply to ") + counted(count, QStringLiteral("customer"));
}

QString sharingButtonText(int chosen)
{
    // None chosen is a real choice: for an owner with the row ticked, collect() sends an empty
    // list.
    if (chosen == 0) return QStringLiteral("Shared with staff: None (private to creator/owner)");
    return QStringLiteral("Shared with %1 staff member(s)").arg(chosen);
}
