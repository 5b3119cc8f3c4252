/*
 * Keeps the draft of one call review as editable values and turns them into calls to the sales
 * API. The constructor copies texts, stage and date out of the review JSON, the page edits them
 * through the setters, and applyBody() builds the request that save() posts. Once m_leadId is set,
 * by the review or by a successful save(), the fields are disabled, choose() and save() return at
 * once, and share() reads the customer from the server. The coroutines hold a QPointer to this
 * object and test it after waiting, because the page can be closed meanwhile.
 */
#include "crm_tools/call_review/call_draft_view_state.h"

#include "api/api_exception.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "crm_tools/call_review/call_review_text.h"

#include <QDateTime>

using CallReview::text;

namespace {

// Lengths are counted after trimming and both ends are allowed: 2 and 55 characters pass, 1 and 56
// do not. The message below spells out the same numbers, so change them together.
constexpr int kMostTerms = 5;
constexpr int kShortestTerm = 2;
constexpr int kLongestTerm = 55;
constexpr auto kTermsRefused = "Enter one to five search terms, each between 2 and 55 characters.";

const QString kLost = QStringLiteral("Lost");
const QString kWon = QStringLiteral("Won");

// Blank or unreadable text gives no date instead of an error, so a draft with a bad follow-up
// simply opens without one.
std::optional<QDate> isoDate(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) return date;
    // The calendar day as written, whatever zone follows it.
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (moment.isValid()) return moment.date();
    return std::nullopt;
}

QString trimmedText(const QString& value) { return value.trimmed(); }

// Empty for a non-object or an article without an id. setSelected() ignores such articles, because
// the id is the key of the selection.
QString articleId(const Json& article)
{
    return article.is_object() && article.contains("id") ? qs(jsonText(article["id"])) : QString();
}

}  // namespace

CallDraftViewState::CallDraftViewState(SalesApi& api, Json review, CallDraftDialogs dialogs, QObject* parent)
    : QObject(parent), m_api(&api), m_review(std::move(review)), m_dialogs(std::move(dialogs))
{
    // Only an object counts as a draft. With a missing or null one m_draft stays empty and
    // hasDraft() is false.
    if (m_review.is_object() && m_review.contains("draft") && m_review["draft"].is_object()) m_draft = m_review["draft"];
    const Json draft = m_draft.value_or(Json());
    // Each DraftField gets an entry here even without a draft, because fieldText() reads with
    // at(), which throws for a missing key.
    m_texts[DraftField::summary] = text(draft, "summary");
    m_texts[DraftField::company] = text(draft, "company");
    m_texts[DraftField::contact] = text(draft, "contact");
    m_texts[DraftField::phone] = text(draft, "phone");
    m_texts[DraftField::city] = text(draft, "city");
    // The draft calls this text "requirements", while applyBody() sends it back as "interest".
    m_texts[DraftField::interest] = text(draft, "requirements");
    m_texts[DraftField::loss] = text(draft, "lostReason");
    m_stage = preselectedStage(text(draft, "stage"));
    m_followUp = isoDate(text(draft, "followUp"));
    // A review that already has a customer opens with its fields disabled and cannot be approved
    // again.
    const QString lead = text(m_review, "leadId");
    if (!lead.isEmpty()) m_leadId = lead;
}

// The values are label, lines, greatest length and whether the field is required. save() asks for
// a required field only while fieldShown() is true, and puts the label into its message, as in
// "Enter Business name."
DraftFieldRule CallDraftViewState::rule(DraftField field)
{
    switch (field) {
    case DraftField::summary: return {QStringLiteral("Call summary"), 4, 2000, true};
    case DraftField::company: return {QStringLiteral("Business name"), 1, 200, true};
    case DraftField::contact: return {QStringLiteral("Contact name"), 1, 200, true};
    case DraftField::phone: return {QStringLiteral("Phone"), 1, 30, false};
    case DraftField::city: return {QStringLiteral("City"), 1, 200, false};
    case DraftField::interest: return {QStringLiteral("Requirements"), 2, 500, false};
    case DraftField::loss: return {QStringLiteral("Reason"), 1, 500, true};
    }
    return {};
}

const QStringList& CallDraftViewState::stageChoices()
{
    // The empty text means that no stage was picked; applyBody() then leaves the stage out of the
    // request.
    static const QStringList choices{QString(),
                                     QStringLiteral("New enquiry"),
                                     QStringLiteral("Qualified"),
                                     QStringLiteral("Quotation sent"),
                                     QStringLiteral("Negotiation"),
                                     kWon,
                                     kLost};
    return choices;
}

QString CallDraftViewState::stageLabel(const QString& stage)
{
    return stage.isEmpty() ? QStringLiteral("Use current stage or New enquiry") : stage;
}

QString CallDraftViewState::preselectedStage(const QString& suggested)
{
    const QStringList& choices = stageChoices();
    // The match is exact, case included: "Qualified" is kept, while "qualified" opens as the empty
    // stage. Won and Lost are valid choices but have to be picked by hand.
    return choices.indexOf(suggested) >= 0 && suggested != kWon && suggested != kLost ? suggested : QString();
}

// Empty pieces are dropped before counting, so "tile, , grout," gives two terms. One term of a
// wrong length refuses the whole text: "a, tile" gives none. Duplicates are kept and count towards
// the limit.
std::optional<QStringList> CallDraftViewState::searchTerms(const QString& text)
{
    QStringList terms;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString term = piece.trimmed();
        if (!term.isEmpty()) terms << term;
    }
    if (terms.isEmpty() || terms.size() > kMostTerms) return std::nullopt;
    for (const QString& term : terms)
        if (term.size() < kShortestTerm || term.size() > kLongestTerm) return std::nullopt;
    return terms;
}

QString CallDraftViewState::articleSubtitle(const Json& article)
{
    QString subtitle = text(article, "sku");
    // The price is a whole number of paise: 12550 with the unit "box" adds " · ₹125.50 / box". A
    // missing, fractional or text price leaves the article code alone.
    if (article.is_object() && article.contains("pricePaise") && article["pricePaise"].is_number_integer()) {
        const qint64 paise = article["pricePaise"].get<qint64>();
        const QString rupees = QString::number(double(paise) / 100.0, 'f', 2);
        subtitle += QStringLiteral(" · ₹") + rupees + QStringLiteral(" / ") + text(article, "unit");
    }
    return subtitle;
}

QString CallDraftViewState::title() const
{
    return hasDraft() ? QStringLiteral("Review the conversation") : QStringLiteral("Call review");
}

QString CallDraftViewState::waitingText() const
{
    if (text(m_review, "state") == QLatin1String("failed")) return text(m_review, "error");
    return QStringLiteral("Nabru is preparing this call. Return to the inbox to see when it is ready.");
}

QString CallDraftViewState::speakersText() const
{
    return text(m_review, "speakers") == QLatin1String("separate")
               ? QStringLiteral("Staff and customer audio came from separate tracks.")
               : QStringLiteral("Speaker identity is unverified. Check who said what before approving.");
}

QStringList CallDraftViewState::questions() const
{
    QStringList list;
    // The key is tested first because the const operator[] must not be used with a key that is
    // absent.
    if (!m_draft || !m_draft->contains("questions") || !(*m_draft)["questions"].is_array()) return list;
    for (const Json& question : (*m_draft)["questions"]) list << qs(jsonText(question));
    return list;
}

QString CallDraftViewState::reply() const { return text(m_draft.value_or(Json()), "reply"); }

QString CallDraftViewState::evidenceText() const
{
    const QString evidence = text(m_draft.value_or(Json()), "stageEvidence");
    // A suggested Won or Lost opens with no stage, so its evidence stays hidden until a stage is
    // picked.
    if (m_stage.isEmpty() || evidence.isEmpty()) return {};
    return QStringLiteral("From the call · ") + evidence;
}

// Cuts the text to the field's limit, so a phone of 35 characters keeps its first 30, and drops
// the field's error from the last save(). Unlike setStage(), it does not emit changed().
void CallDraftViewState::setFieldText(DraftField field, const QString& text)
{
    m_texts[field] = text.left(rule(field).maxLength);
    m_fieldErrors.remove(int(field));
}

bool CallDraftViewState::fieldShown(DraftField field) const
{
    // A new customer is one that is neither saved yet nor picked from the directory; only then are
    // the customer's own fields needed. The loss reason depends on the stage instead, so it also
    // shows for a picked customer. After saving, only the summary remains.
    const bool newCustomer = !m_leadId && !m_chosen;
    switch (field) {
    case DraftField::summary: return true;
    case DraftField::contact: return newCustomer && mayShowContact();
    case DraftField::company:
    case DraftField::phone:
    case DraftField::city:
    case DraftField::interest: return newCustomer;
    case DraftField::loss: return !m_leadId && m_stage == kLost;
    }
    return false;
}

std::optional<QString> CallDraftViewState::fieldError(DraftField field) const
{
    const auto it = m_fieldErrors.constFind(int(field));
    if (it == m_fieldErrors.constEnd()) return std::nullopt;
    return *it;
}

void CallDraftViewState::setStage(const QString& stage)
{
    m_stage = stage;
    emit changed();
}

void CallDraftViewState::setFollowUp(std::optional<QDate> date)
{
    m_followUp = date;
    emit changed();
}

// A follow-up before today or more than kFollowUpDays ahead opens the picker on today; both ends
// of the range are allowed. The stored date is not changed: with today 1 June and a follow-up of
// 20 May, the picker opens on 1 June while m_followUp still holds 20 May.
QDate CallDraftViewState::followUpStart(const QDate& today) const
{
    return m_followUp && *m_followUp >= today && *m_followUp <= followUpLast(today) ? *m_followUp : today;
}

void CallDraftViewState::takeCustomer(Json customer)
{
    // Read before the move below, which may leave customer empty.
    const QString stage = text(customer, "stage");
    m_chosen = std::move(customer);
    // For a customer already Won or Lost the draft's stage is dropped, so applyBody() sends none
    // unless the user picks one afterwards.
    if (stage == kWon || stage == kLost) m_stage.clear();
    emit changed();
}

void CallDraftViewState::useNewCustomer()
{
    m_chosen.reset();
    emit changed();
}

bool CallDraftViewState::mayApprove() const
{
    if (!m_api || m_saving || m_leadId) return false;
    // A picked customer needs the right to edit and a new one the right to create; the follow-up
    // right is needed in both cases.
    const bool needed = m_chosen ? m_api->can(QString::fromLatin1(rightKey(Right::crmEdit)), false)
                                 : m_api->can(QString::fromLatin1(rightKey(Right::crmCreate)), false);
    return m_api->can(QString::fromLatin1(rightKey(Right::crmFollowup)), false) && needed;
}

bool CallDraftViewState::mayShowContact() const
{
    return m_api && m_api->can(QString::fromLatin1(rightKey(Right::crmContactPerson)), true);
}

bool CallDraftViewState::maySearch() const
{
    return m_api && m_api->can(QString::fromLatin1(rightKey(Right::catalogueView)), false);
}

bool CallDraftViewState::mayShare() const
{
    return m_api && !m_selectionOrder.isEmpty() && m_api->can(QString::fromLatin1(rightKey(Right::catalogueShare)), false);
}

// Builds the request from the current values, with texts trimmed. It does not test required
// fields; save() does that first.
Json CallDraftViewState::applyBody() const
{
    Json body = Json::object();
    body["summary"] = us(trimmedText(fieldText(DraftField::summary)));
    Json customer = Json::object();
    // A picked customer is sent by id and updatedAt alone, each null when the record lacks it.
    // Anything typed in the new customer fields stays in m_texts but is not sent.
    if (m_chosen) {
        customer["id"] = m_chosen->value("id", Json());
        customer["updatedAt"] = m_chosen->value("updatedAt", Json());
    } else {
        customer["company"] = us(trimmedText(fieldText(DraftField::company)));
        if (mayShowContact()) customer["contact"] = us(trimmedText(fieldText(DraftField::contact)));
        customer["phone"] = us(trimmedText(fieldText(DraftField::phone)));
        customer["city"] = us(trimmedText(fieldText(DraftField::city)));
        customer["interest"] = us(trimmedText(fieldText(DraftField::interest)));
    }
    body["customer"] = customer;
    if (!m_stage.isEmpty()) body["stage"] = us(m_stage);
    if (m_followUp) body["followUp"] = us(dateOnly(*m_followUp));
    // A reason typed before the stage was changed from Lost to another is still in m_texts, so the
    // stage decides whether it is sent.
    if (m_stage == kLost) body["lostReason"] = us(trimmedText(fieldText(DraftField::loss)));
    return body;
}

std::vector<Json> CallDraftViewState::groups() const
{
    // Results of refine() replace the review's own groups, even when the new list is empty.
    // Without them, a review whose catalogue cannot be read counts as having no groups.
    if (m_groups) return *m_groups;
    try {
        return records(m_review, "catalogue");
    } catch (const std::exception&) {
        return {};
    }
}

// m_selected holds the articles by id and m_selectionOrder the order of ticking; both must change
// together. Ticking A and B, then unticking and ticking A again, gives B, A. Ticking an article
// twice adds nothing. The article itself is stored, so its name is still there for shareSetup()
// after refine() has replaced the groups.
void CallDraftViewState::setSelected(const Json& article, bool selected)
{
    const QString id = articleId(article);
    if (id.isEmpty()) return;
    if (selected && !m_selected.contains(id)) {
        m_selected.insert(id, article);
        m_selectionOrder << id;
    } else if (!selected && m_selected.remove(id)) {
        m_selectionOrder.removeAll(id);
    }
    emit changed();
}

QString CallDraftViewState::shareLabel() const
{
    return QStringLiteral("Review sharing · %1 selected").arg(m_selectionOrder.size());
}

CatalogueShareSetup CallDraftViewState::shareSetup(std::optional<Json> customer) const
{
    CatalogueShareSetup setup;
    setup.api = m_api;
    setup.articleIds = m_selectionOrder;
    for (const QString& id : m_selectionOrder) setup.articleLabels.insert(id, text(m_selected.value(id), "name"));
    setup.initialCustomer = std::move(customer);
    const Json draft = m_draft.value_or(Json());
    // Prices are preselected only when the draft holds the JSON value true, not 1 or the text
    // "true", and the user has the right to see rates.
    const bool rates = draft.is_object() && draft.value("rates", Json()) == Json(true) && m_api &&
                       m_api->can(QString::fromLatin1(rightKey(Right::catalogueRates)), true);
    QStringList fields{QStringLiteral("name"), QStringLiteral("sku"), QStringLiteral("sizes")};
    if (rates) fields << QStringLiteral("price");
    setup.initialFields = fields;
    setup.includePhotos = draft.is_object() && draft.value("photos", Json()) == Json(true);
    setup.priceFormat = QStringLiteral("plain");
    return setup;
}

QString CallDraftViewState::path(const char* tail) const
{
    return QStringLiteral("/call-reviews/") + pathSegment(text(m_review, "id")) + QString::fromLatin1(tail);
}

QCoro::Task<void> CallDraftViewState::choose()
{
    if (!m_dialogs.chooseCustomer || m_saving || m_leadId) co_return;
    const QPointer<CallDraftViewState> self(this);
    std::optional<Json> customer = co_await m_dialogs.chooseCustomer(fieldText(DraftField::phone).trimmed());
    // The object is tested before any member is touched. Going back in the chooser gives no
    // customer and leaves the current choice as it was.
    if (!self || !customer) co_return;
    takeCustomer(std::move(*customer));
}

QCoro::Task<void> CallDraftViewState::save()
{
    // m_saving stops a second request while one is running, and m_leadId stops a second approval
    // after one has succeeded.
    if (m_saving || m_leadId || !m_api) co_return;
    m_fieldErrors.clear();
    for (const DraftField field : {DraftField::summary, DraftField::company, DraftField::contact, DraftField::phone,
                                   DraftField::city, DraftField::interest, DraftField::loss}) {
        const DraftFieldRule fieldRule = rule(field);
        // Text of spaces alone counts as empty. Hidden fields are skipped, so a user who may not
        // see the contact is not asked for it. The loop goes through all fields first, so the
        // errors appear together.
        if (fieldRule.required && fieldShown(field) && fieldText(field).trimmed().isEmpty())
            m_fieldErrors.insert(int(field), QStringLiteral("Enter ") + fieldRule.label + QStringLiteral("."));
    }
    if (!m_fieldErrors.isEmpty()) {
        emit changed();
        co_return;
    }
    const QPointer<CallDraftViewState> self(this);
    // A separate guard for the API, since m_api can no longer be read once this object is gone.
    const QPointer<SalesApi> api = m_api;
    // Set before the first wait, so that a second call stops at the check above and the page can
    // disable its fields.
    m_saving = true;
    m_error.reset();
    emit changed();
    // Body and path are fixed before the wait, so later changes to the state do not alter the
    // request being sent.
    const Json body = applyBody();
    const QString target = path("/apply");
    try {
        const Json answer = co_await api->call(target, QStringLiteral("POST"), body);
        // Runs even when the page was closed during the request, because the server has applied
        // the change by then.
        if (api) api->notifyWorkspaceChanged();
        if (self) {
            const QString lead = text(answer, "leadId");
            m_leadId = lead;
        }
    } catch (const std::exception& failure) {
        if (self) m_error = failureText(failure);
    }
    // Members may be written only while the object exists. After a failure m_saving goes back to
    // false with the texts kept, so the user can try again.
    if (!self) co_return;
    m_saving = false;
    emit changed();
}

QCoro::Task<void> CallDraftViewState::refine(QStringList terms)
{
    if (!m_dialogs.askTerms || !m_api) co_return;
    const QPointer<CallDraftViewState> self(this);
    const std::optional<QString> typed = co_await m_dialogs.askTerms(terms.join(QStringLiteral(", ")));
    if (!typed || !self) co_return;
    const std::optional<QStringList> pieces = searchTerms(*typed);
    if (!pieces) {
        if (m_dialogs.message) m_dialogs.message(QString::fromUtf8(kTermsRefused));
        co_return;
    }
    // One search holding all the terms, as a list inside a list: "tile, grout" is sent as
    // {"searches": [["tile", "grout"]]}.
    Json searches = Json::array();
    Json one = Json::array();
    for (const QString& piece : *pieces) one.push_back(us(piece));
    searches.push_back(one);
    Json body = Json::object();
    body["searches"] = searches;
    const QString target = path("/catalogue");
    const QPointer<SalesApi> api = m_api;
    try {
        const Json answer = co_await api->call(target, QStringLiteral("POST"), body);
        if (!self) co_return;
        // If the answer cannot be read, records() throws before the assignment and the old groups
        // stay. Ticked articles stay selected even when the new groups lack them.
        m_groups = records(answer, "catalogue");
        emit changed();
    } catch (const std::exception& failure) {
        if (self && m_dialogs.message) m_dialogs.message(failureText(failure));
    }
}

QCoro::Task<void> CallDraftViewState::share()
{
    if (!m_api || m_selectionOrder.isEmpty()) co_return;
    const QPointer<CallDraftViewState> self(this);
    const QPointer<SalesApi> api = m_api;
    try {
        // Starts from the picked customer, if there is one. A saved customer takes its place
        // below, read anew from the server; with neither, the setup carries no customer.
        std::optional<Json> customer = m_chosen;
        if (m_leadId) {
            const QString target = QStringLiteral("/customer-directory/") + pathSegment(*m_leadId);
            Json record = co_await api->call(target);
            // Caught below, so the user sees this text through the same message dialog as a failed
            // request.
            if (!record.is_object()) throw ApiException(QStringLiteral("The customer could not be read."));
            customer = std::move(record);
        }
        // shareSetup() reads the selection and the draft from this object, so it must still exist
        // after the request.
        if (!self) co_return;
        CatalogueShareSetup setup = shareSetup(std::move(customer));
        if (m_dialogs.share) co_await m_dialogs.share(std::move(setup));
    } catch (const std::exception& failure) {
        if (self && m_dialogs.message) m_dialogs.message(failureText(failure));
    }
}
