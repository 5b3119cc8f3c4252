/*
 * Turns a customer record into editable values, packs them into a request body and sends it as a
 * create, an update or a delete. The constructor fills the public fields and then takes a
 * snapshot, which changed() compares with the fields later. A save expects validate() to have
 * passed; build() then makes the body and save() hands it to send(). Both save() and remove() go
 * through send(), which holds the busy flag, keeps the failure text and emits updated() at the
 * start and the end. The coroutines watch the object through a QPointer, since it may be destroyed
 * while a request runs.
 */
#include "customers/lead_editor_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_bulk_edit_state.h"
#include "customers/sales_stages.h"
#include "kit/kit_section_dialogs.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr auto kLost = "Lost";
// The service's "added by" of a customer the owner added.
constexpr auto kAddedByOwner = "__owner__";
// Credit days beyond this are a typing slip, not a term.
constexpr qint64 kMostCreditDays = 100000;

// No values give an empty array, not null, so an emptied list still reaches the service as a list.
Json textList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values) list.push_back(us(value));
    return list;
}

// A missing key or a value that is no array reads as an empty list, and null entries are dropped:
// ["a", null, "b"] gives two texts.
QStringList textsAt(const Json& record, const char* key)
{
    QStringList out;
    const Json* list = fieldAt(record, key);
    if (!list || !list->is_array()) return out;
    for (const Json& entry : *list)
        if (!entry.is_null()) out << qs(jsonText(entry));
    return out;
}

// The pattern allows at most nine digits, so the conversion cannot overflow before the cap is
// checked: "100000" is read, while "100001", "-5" and "1.5" are not. Empty text gives nothing too,
// so a caller that must tell empty from wrong checks for empty first.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > kMostCreditDays) return std::nullopt;
    return value;
}

}  // namespace

// The constructor and snapshot() walk this list, so a key left out is neither loaded nor noticed
// by changed(). build() names its keys itself, so a new field has to be added there as well.
const QStringList& leadTextKeys()
{
    static const QStringList keys = {"company",   "contact",       "phone",       "secondaryPhone", "email",
                                     "city",      "state",         "pincode",     "country",        "fax",
                                     "creditLimit", "interest",    "gstin",       "agentName",      "preferredTransport",
                                     "paymentTerms", "creditDays", "deliveryAddress", "notes",      "lostReason",
                                     "value"};
    return keys;
}

// The first entry is also the source given to a record that has none.
const QStringList& leadSources()
{
    static const QStringList sources = {"WhatsApp", "Referral", "Exhibition", "Website", "Phone", "Tally", "Other"};
    return sources;
}

QString creditLimitText(qint64 paise)
{
    return hundredthsText(paise, {.bareWhole = true});
}

bool leadEditMode(const std::optional<Json>& lead, bool isDraft)
{
    return lead && !idOf(*lead).isEmpty() && !isDraft;
}

QString leadEditorTitle(const std::optional<Json>& lead, bool isDraft)
{
    return leadEditMode(lead, isDraft) ? QStringLiteral("Edit opportunity") : QStringLiteral("New opportunity");
}

QString leadSharingText(int chosen, const QString& creator)
{
    if (chosen > 0) return QStringLiteral("Shared with %1 staff member(s)").arg(chosen);
    // Read by the owner: "you" is the owner.
    if (creator.isEmpty()) return QStringLiteral("Visible to: you, the owner and creator (tap to share with staff)");
    return QStringLiteral("Visible to: you and %1, who created it (tap to share with staff)").arg(creator);
}

// The creator counts as the owner when "addedBy" is empty, holds the owner marker or is the id of
// a team owner. Otherwise the name comes from the team list, then from the record, then from a
// general wording. The team lookups are empty until loadStaff() has finished, so the label can
// change after it.
QString LeadEditorState::sharingText() const
{
    const Json record = m_lead.value_or(Json::object());
    const QString addedBy = textAt(record, "addedBy").trimmed();
    const bool byOwner = addedBy.isEmpty() || addedBy == QLatin1String(kAddedByOwner) || m_ownerIds.contains(addedBy);
    QString creator;
    if (!byOwner) {
        creator = m_memberNames.value(addedBy).trimmed();
        if (creator.isEmpty()) creator = textAt(record, "addedByName").trimmed();
        if (creator.isEmpty()) creator = QStringLiteral("the staff member");
    }
    return leadSharingText(int(sharedWithUserIds.size()), creator);
}

// m_edit is worked out from m_lead because the parameter has already been moved from. This relies
// on m_lead being declared before m_edit in the class.
LeadEditorState::LeadEditorState(SalesApi& api, std::optional<Json> lead, bool isDraft, QObject* parent)
    : QObject(parent), m_api(&api), m_lead(std::move(lead)), m_draft(isDraft),
      m_edit(leadEditMode(m_lead, isDraft)), m_owner(api.isOwner())
{
    const Json record = m_lead.value_or(Json::object());
    // "creditLimit" and "value" get their final text further down, from the amounts stored in
    // paise.
    for (const QString& key : leadTextKeys()) text.insert(key, textAt(record, us(key)));
    // The exact stored amount: rounding it to rupees would save a changed limit back.
    if (const auto paise = numberAt(record, "creditLimitPaise"); paise && std::isfinite(*paise)
        && *paise == std::floor(*paise) && std::fabs(*paise) < 9.0e15)
        text["creditLimit"] = creditLimitText(qint64(*paise));
    // 1234550 paise shows as "12345.50". Without a stored amount the field starts as "0.00", so a
    // new customer already passes the required check on it.
    const auto value = numberAt(record, "valuePaise");
    text["value"] = QString::number(value ? *value / 100.0 : 0.0, 'f', 2);
    // Trimmed in the same way as in build(), where the two texts are compared to find out whether
    // the limit was touched.
    m_storedCreditLimit = text.value(QStringLiteral("creditLimit")).trimmed();

    stage = textAt(record, "stage");
    if (stage.isEmpty()) stage = QString::fromLatin1(kSalesStages.front());
    // An unknown stored source stays as it is; it is offered as one more choice.
    source = textAt(record, "source");
    if (source.isEmpty()) source = leadSources().front();
    language = textAt(record, "language");
    if (language.isEmpty()) language = customerLanguages().front();
    followUp = optionalTextAt(record, "followUp");
    // An empty stored date counts as no date, so build() sends null for it and not an empty text.
    if (followUp && followUp->isEmpty()) followUp.reset();

    (*profile)["categoryIds"] = textList(textsAt(record, "categoryIds"));
    (*profile)["preferredBrands"] = textList(textsAt(record, "preferredBrands"));
    const QString type = textAt(record, "businessType");
    (*profile)["businessType"] = us(type.isEmpty() ? QStringLiteral("unspecified") : type);
    if (const Json* custom = fieldAt(record, "customFields"); custom && custom->is_object()) customFields = *custom;
    sharedWithUserIds = textsAt(record, "sharedWithUserIds");
    additionalPhones = textsAt(record, "additionalPhones");
    // Has to stay last: the defaults filled in above then belong to the starting state and do not
    // count as changes by the user.
    m_start = snapshot();
}

QString LeadEditorState::title() const
{
    return leadEditorTitle(m_lead, m_draft);
}

bool LeadEditorState::canViewContact() const
{
    return m_api && m_api->can(QStringLiteral("crm.contact_person"), true);
}

// A new customer needs a contact, but a record that came without one can be saved without it. A
// user who may not see the contact is never asked for it.
bool LeadEditorState::contactRequired() const
{
    if (!canViewContact()) return false;
    return !m_lead || !trimmedTextAt(*m_lead, "contact").isEmpty();
}

bool LeadEditorState::deleteOffered() const
{
    return m_edit && m_api && m_api->can(QStringLiteral("crm.delete"), false);
}

// validate() and build() both ask here, so the reason is demanded and sent under the same
// condition.
bool LeadEditorState::lostReasonShown() const
{
    return stage == QLatin1String(kLost);
}

QStringList LeadEditorState::sourceChoices() const
{
    QStringList choices = leadSources();
    if (!choices.contains(source)) choices << source;
    return choices;
}

// Read from the record itself, since these values are not among the editable fields. Aliases A and
// B without a group give "Aliases: A, B", with no separator in front.
QString LeadEditorState::tallyText() const
{
    if (!m_lead) return {};
    QStringList parts;
    const QString group = trimmedTextAt(*m_lead, "tallyGroup");
    if (!group.isEmpty()) parts << QStringLiteral("Tally Party Group: ") + group;
    const QStringList aliases = textsAt(*m_lead, "tallyAliases");
    if (!aliases.isEmpty()) parts << QStringLiteral("Aliases: ") + aliases.join(QStringLiteral(", "));
    return parts.join(QStringLiteral("  ·  "));
}

// Outer spaces go and inner runs shrink to one, so " 98  765 " becomes "98 765". Numbers are
// compared as text after that, so "98765" would still be added beside it.
bool LeadEditorState::addExtraPhone(const QString& input)
{
    const QString phone = input.simplified();
    if (phone.isEmpty()) return false;
    if (phone != text.value(QStringLiteral("phone")).trimmed()
        && phone != text.value(QStringLiteral("secondaryPhone")).trimmed() && !additionalPhones.contains(phone)) {
        additionalPhones << phone;
        emit updated();
    }
    // A number already present is not added again, yet the input is still to be emptied; only
    // blank input gives false.
    return true;
}

void LeadEditorState::removeExtraPhone(int index)
{
    if (m_busy || index < 0 || index >= additionalPhones.size()) return;
    additionalPhones.removeAt(index);
    emit updated();
}

// Texts are trimmed first, so a field with nothing but spaces fails. Amounts are not parsed here:
// an unreadable value or credit limit shows up only as the failure of build().
QHash<QString, QString> LeadEditorState::validate() const
{
    QHash<QString, QString> messages;
    const auto required = [&](const char* key) {
        if (text.value(QString::fromLatin1(key)).trimmed().isEmpty())
            messages.insert(QString::fromLatin1(key), QString::fromLatin1(kRequired));
    };
    required("company");
    if (contactRequired()) required("contact");
    required("value");
    if (lostReasonShown()) required("lostReason");
    // Sending a slip as null would erase the stored term.
    const QString days = text.value(QStringLiteral("creditDays")).trimmed();
    // An empty field passes and clears the term, while "30 days" gets the message.
    if (!days.isEmpty() && !wholeNumber(days))
        messages.insert(QStringLiteral("creditDays"), QString::fromLatin1(kWholeDays));
    return messages;
}

// Changes nothing in the state. When failure is set the body is left unfilled, so callers look at
// failure first.
LeadEditorState::Built LeadEditorState::build() const
{
    Built out;
    Json body = Json::object();
    const auto trimmed = [&](const char* key) { return text.value(QString::fromLatin1(key)).trimmed(); };
    // Credit days, credit limit, value and lost reason are missing from this list because each has
    // its own handling below.
    for (const char* key : {"company", "contact", "phone", "secondaryPhone", "email", "city", "state", "pincode",
                            "country", "fax", "interest", "gstin", "agentName", "preferredTransport", "paymentTerms",
                            "deliveryAddress", "notes"}) {
        // The key is left out, not sent empty, so a user who cannot see the contact sends no value
        // for it.
        if (QLatin1String(key) == QLatin1String("contact") && !canViewContact()) continue;
        body[key] = us(trimmed(key));
    }
    // A reason typed before the stage left "Lost" belongs to no lost opportunity.
    if (lostReasonShown()) body["lostReason"] = us(trimmed("lostReason"));
    // Sent even when empty, so that removing the last number reaches the service.
    body["additionalPhones"] = textList(additionalPhones);

    // Empty and unreadable text both end as null here, which is why validate() has to run before.
    const auto days = wholeNumber(trimmed("creditDays"));
    body["creditDays"] = days ? Json(*days) : Json();
    try {
        // An untouched limit is left as stored.
        const QString limit = trimmed("creditLimit");
        // With 50050 paise stored the field shows "500.50". Left alone in edit mode, the key is
        // not sent; cleared, it is sent as null; changed to "600", it is sent as 60000. A create
        // always sends it.
        if (!m_edit || limit != m_storedCreditLimit) {
            if (limit.isEmpty()) body["creditLimitPaise"] = nullptr;
            else body["creditLimitPaise"] = parseHundredths(limit);
        }
        body["categoryIds"] = profile->value("categoryIds", Json::array());
        body["preferredBrands"] = profile->value("preferredBrands", Json::array());
        body["businessType"] = profile->value("businessType", Json("unspecified"));
        body["valuePaise"] = parseHundredths(trimmed("value"));
    } catch (const std::exception& error) {
        out.failure = failureText(error);
        return out;
    }
    body["stage"] = us(stage);
    body["source"] = us(source);
    body["language"] = us(language);
    body["followUp"] = followUp ? Json(us(*followUp)) : Json();
    // For anyone but the owner the key is absent, so their save says nothing about sharing.
    if (m_owner) body["sharedWithUserIds"] = textList(sharedWithUserIds);
    if (customFields.is_object() && !customFields.empty()) body["customFields"] = customFields;
    if (m_edit) {
        // The version as read: a change by someone else since makes the service refuse this one.
        const Json* at = fieldAt(*m_lead, "updatedAt");
        body["updatedAt"] = at ? *at : Json();
    } else {
        // A repeated create reuses the id kept by save(). build() does not keep a new one itself.
        body["requestId"] = us(m_requestId.isEmpty() ? requestId() : m_requestId);
    }
    out.body = std::move(body);
    return out;
}

// Holds the texts as typed, so even an added trailing space counts as a change. A new editable
// field must be added here, or changed() will miss edits to it.
Json LeadEditorState::snapshot() const
{
    Json state = Json::object();
    for (const QString& key : leadTextKeys()) state[us(key)] = us(text.value(key));
    state["additionalPhones"] = textList(additionalPhones);
    state["stage"] = us(stage);
    state["source"] = us(source);
    state["language"] = us(language);
    state["followUp"] = followUp ? Json(us(*followUp)) : Json();
    // Copies the value behind the shared pointer; keeping the pointer would let later edits alter
    // the starting state too.
    state["profile"] = *profile;
    state["customFields"] = customFields;
    state["sharedWithUserIds"] = textList(sharedWithUserIds);
    return state;
}

// Compares contents, so typing something and taking it back gives false. Lists compare in order,
// so the same staff in another order is a change.
bool LeadEditorState::changed() const
{
    return snapshot() != m_start;
}

QCoro::Task<void> LeadEditorState::loadStaff()
{
    if (!m_owner || !m_api) co_return;
    const QPointer<LeadEditorState> self(this);
    Json team;
    try {
        team = co_await m_api->call(QStringLiteral("/team"));
    } catch (const std::exception&) {
        // No sharing button then; a save still sends the list as it was.
        co_return;
    }
    // The editor may have been closed during the request; no member may be touched before this
    // check.
    if (!self) co_return;
    m_staff = sharingStaff(team);
    // The members may come under "users" in an object or as a bare array.
    const Json& members = team.is_object() ? valueAt(team, "users") : team;
    if (members.is_array())
        for (const Json& member : members) {
            const QString id = idOf(member);
            if (id.isEmpty()) continue;
            m_memberNames.insert(id, textAt(member, "name"));
            if (textAt(member, "role") == QLatin1String("owner")) m_ownerIds << id;
        }
    emit updated();
}

QCoro::Task<bool> LeadEditorState::save()
{
    // A second call during a running write returns false without sending anything, and the first
    // one goes on.
    if (m_busy || !m_api) co_return false;
    Built built = build();
    if (built.failure) {
        m_failure = built.failure;
        emit updated();
        co_return false;
    }
    const QPointer<LeadEditorState> self(this);
    // Kept before sending, so that a retry carries the same id, and read before the body is moved
    // into send().
    if (!m_edit) m_requestId = qs(built.body.at("requestId").get<std::string>());
    const QString path = m_edit ? recordPath(QStringLiteral("/leads/"), *m_lead) : QStringLiteral("/leads");
    const bool saved = co_await send(path, m_edit ? QStringLiteral("PUT") : QStringLiteral("POST"), std::move(built.body));
    // After a failure the id stays for the next try.
    if (saved && self) m_requestId.clear();
    co_return saved;
}

QCoro::Task<bool> LeadEditorState::remove()
{
    // Edit mode implies a record with an id, so m_lead can be dereferenced below.
    if (m_busy || !m_api || !m_edit) co_return false;
    co_return co_await send(recordPath(QStringLiteral("/leads/"), *m_lead), QStringLiteral("DELETE"), std::nullopt);
}

// The arguments are taken by value because the coroutine still needs them after it has suspended.
QCoro::Task<bool> LeadEditorState::send(QString path, QString method, std::optional<Json> body)
{
    const QPointer<LeadEditorState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_failure.reset();
    emit updated();
    std::optional<QString> failure;
    try {
        co_await api->call(path, method, std::move(body));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // With the object gone, only the local failure can still be read, and the caller still gets
    // the outcome.
    if (!self) co_return !failure;
    m_busy = false;
    m_failure = failure;
    // Emitted after the busy flag and failure are set, so listeners read the final state.
    emit updated();
    co_return !failure;
}
