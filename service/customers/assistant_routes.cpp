// The stand-in's assistant works from templates: a follow-up message in the customer's
// language built from the record, and a lead draft read out of a pasted enquiry. Nothing
// leaves the machine.
#include "access/accounts.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "customers/customer_directory.h"
#include "customers/customer_fields.h"
#include "customers/customer_rights.h"
#include "customers/customer_write_routes.h"
#include "demo/seed_random.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <cctype>

namespace {

constexpr auto kNoAssistant = "The assistant is not enabled for your account.";
// The limit passed to checkedText for a pasted message. It also bounds the work of the readers
// below, which scan the text several times.
constexpr std::size_t kMaxEnquiry = 8000;
// Counted in characters, not bytes: a Devanagari letter takes three bytes but counts once.
constexpr std::size_t kInterestLength = 300;

// Spelled as they are to appear in the draft; cityIn compares them in lower case. Their order here
// does not decide which one is picked.
constexpr const char* kCities[] = {
    "Agra",      "Ahmedabad",  "Ajmer",     "Amritsar",  "Bengaluru", "Bathinda",   "Bhopal",   "Bhubaneswar",
    "Chandigarh", "Chennai",   "Coimbatore", "Dehradun", "Delhi",     "Faridabad",  "Gandhinagar", "Ghaziabad",
    "Gorakhpur", "Gurugram",   "Guwahati",  "Hyderabad", "Indore",    "Jabalpur",   "Jaipur",   "Jalandhar",
    "Jammu",     "Kanpur",     "Karnal",    "Kochi",     "Kolkata",   "Kota",       "Lucknow",  "Ludhiana",
    "Meerut",    "Mohali",     "Moradabad", "Mumbai",    "Nagpur",    "Nashik",     "Noida",    "Panipat",
    "Patiala",   "Patna",      "Prayagraj", "Pune",      "Raipur",    "Rajkot",     "Ranchi",   "Saharanpur",
    "Shimla",    "Siliguri",   "Srinagar",  "Surat",     "Thane",     "Thiruvananthapuram", "Udaipur", "Vadodara",
    "Varanasi",  "Vijayawada", "Visakhapatnam"};

// "Ramesh Kumar" gives "Ramesh". With no blank, find returns npos and the whole name is kept; an
// empty contact gives an empty string, which followUpMessage replaces with a neutral greeting.
std::string firstName(const std::string& contact)
{
    const auto name = trimmed(contact);
    return name.substr(0, name.find(' '));
}

// The message itself and a line describing it, sent back to the client side by side.
struct Draft
{
    std::string text;
    std::string label;
};

// A short WhatsApp message that moves the customer one step on from the stage they are at.
Draft followUpMessage(const Json& customer, const std::string& language, const std::string& sender,
                      const std::string& business)
{
    // The default applies only when the record has no stage key. A stage the templates do not know
    // is kept and ends in the last branch of each language.
    const auto stage = customer.value("stage", std::string("New enquiry"));
    const auto interest = trimmed(customer.value("interest", std::string()));
    const auto name = firstName(customer.value("contact", std::string()));
    const auto followUp = customer.value("followUp", std::string());
    std::string text;
    // Any language other than Hindi and Hinglish gets the English text, while the label would
    // still show the name passed in. The caller therefore checks the language first.
    if (language == "Hindi") {
        // A stock phrase stands in for an empty interest, so the sentences below still read as
        // complete.
        const auto what = interest.empty() ? std::string("हमारे नए माल") : interest;
        text = "नमस्ते " + (name.empty() ? std::string("जी") : name + " जी") + ", मैं " + business + " से " + sender +
               " बोल रहा हूँ। ";
        // Stages are matched by their exact text, and the closing else takes all the others.
        // Renaming a stage elsewhere without changing it here would quietly give its customers the
        // parting message.
        if (stage == "New enquiry") text += what + " के बारे में पूछने के लिए धन्यवाद। हमने नया कैटलॉग भेजा है; पसंद के डिज़ाइन बताइए, हम रेट और स्टॉक भेज देंगे।";
        else if (stage == "Qualified") text += what + " के लिए आपके चुने हुए डिज़ाइन हम रोक कर रखें? साइज़ और रंग का सेट भी भेज सकते हैं।";
        else if (stage == "Quotation sent") text += "क्या आपने " + what + " का कोटेशन देख लिया? मात्रा या सेट बदलना हो तो बताइए।";
        else if (stage == "Negotiation") text += what + " के रेट इस महीने के अंत तक पक्के हैं। इस हफ़्ते ऑर्डर पक्का हो जाए तो हम तुरंत डिस्पैच कर देंगे।";
        else if (stage == "Won") text += "ऑर्डर के लिए धन्यवाद। " + what + " का अगला माल चाहिए तो बताइए, नई रेंज तैयार है।";
        else text += "आपसे बात करके अच्छा लगा। जब भी " + what + " की अगली ख़रीद हो, हमें फिर से मौक़ा दीजिए।";
        text += "\nधन्यवाद,\n" + sender;
    } else if (language == "Hinglish") {
        const auto what = interest.empty() ? std::string("naye maal") : interest;
        text = "Namaste " + (name.empty() ? std::string("ji") : name + " ji") + ", main " + business + " se " + sender +
               " bol raha hoon. ";
        if (stage == "New enquiry") text += what + " ke liye enquiry ka shukriya. Naya catalogue bhej diya hai; jo designs pasand aayein bataiye, rate aur stock bhej denge.";
        else if (stage == "Qualified") text += what + " ke shortlisted designs aapke liye rok ke rakhein? Size aur colour ka set bhi bhej sakte hain.";
        else if (stage == "Quotation sent") text += "Kya aapne " + what + " ka quotation dekh liya? Quantity ya assortment badalna ho toh bataiye.";
        else if (stage == "Negotiation") text += what + " ke rates is mahine ke end tak fix hain. Is hafte order confirm ho jaye toh turant dispatch kar denge.";
        else if (stage == "Won") text += "Order ke liye dhanyavaad. " + what + " ka agla lot chahiye toh bataiye, nayi range ready hai.";
        else text += "Aapse baat karke accha laga. Jab bhi " + what + " ki agli kharidari ho, humein phir se mauka dijiye.";
        text += "\nDhanyavaad,\n" + sender;
    } else {
        const auto what = interest.empty() ? std::string("our new range") : interest;
        text = "Hello " + (name.empty() ? std::string("there") : name) + ", this is " + sender + " from " + business + ". ";
        if (stage == "New enquiry") text += "Thank you for asking about " + what + ". I have shared our latest catalogue; tell me the designs you like and I will send rates and availability.";
        else if (stage == "Qualified") text += "Shall I keep aside the designs you shortlisted for " + what + "? I can also share the assortment by size and colour.";
        else if (stage == "Quotation sent") text += "Did you get a chance to go through our quotation for " + what + "? Happy to adjust quantities or the assortment.";
        else if (stage == "Negotiation") text += "Our rates for " + what + " hold until the end of this month. If we confirm the order this week, I can plan dispatch straight away.";
        else if (stage == "Won") text += "Thank you for your order. Let me know when you need the next lot of " + what + "; the new season range is ready.";
        else text += "It was good speaking with you. Whenever you plan your next purchase of " + what + ", we would be glad to quote again.";
        text += "\nRegards,\n" + sender;
    }
    // For a Hindi message to a customer at Won this reads "Suggested WhatsApp message · Hindi ·
    // Won", with the follow-up date added only if there is one.
    auto label = "Suggested WhatsApp message · " + language + " · " + stage;
    if (!followUp.empty()) label += " · follow-up " + followUp;
    return {text, label};
}

// Compares plain characters, so the negative char values that UTF-8 bytes can have are fine here,
// unlike with std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first Indian mobile number: ten digits from 6 to 9 up, blanks or hyphens between groups,
// with or without +91 or a leading 0.
std::string phoneIn(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Tries a number only from the start of a run of digits. A 13-digit order number whose
        // last ten digits look like a mobile number is thus not cut down to them.
        if (!isDigit(text[i]) || (i > 0 && isDigit(text[i - 1]))) continue;
        std::string digits;
        std::size_t j = i;
        // A single blank or hyphen is stepped over only when a digit follows, so two blanks in a
        // row end the number. Reading goes on to 13 digits, one more than the longest accepted
        // form, so that a longer run fails the length tests below instead of passing as a
        // shortened number.
        while (j < text.size() && digits.size() < 13 &&
               (isDigit(text[j]) || ((text[j] == ' ' || text[j] == '-') && j + 1 < text.size() && isDigit(text[j + 1]))))
            if (isDigit(text[j++])) digits.push_back(text[j - 1]);
        // The prefix is judged by the total length: twelve digits starting 91 lose two, eleven
        // starting 0 lose one. A ten-digit number that itself begins with 91 stays whole.
        if (digits.size() == 12 && digits.starts_with("91")) digits.erase(0, 2);
        if (digits.size() == 11 && digits.starts_with("0")) digits.erase(0, 1);
        if (digits.size() == 10 && digits[0] >= '6') return digits;
    }
    return {};
}

// The first amount in rupees: "₹1,50,000", "Rs. 2.5 lakh", "INR 40000", "60,000 rupees"; in paise.
std::int64_t amountIn(const std::string& text)
{
    const auto lower = lowered(text);
    // Reads a number at or just after `at` and sets `end` to the position behind it, where scaled
    // looks for a unit. Leading blanks and full stops are skipped.
    const auto numberAt = [&](std::size_t at, std::size_t& end) -> std::optional<double> {
        while (at < lower.size() && (lower[at] == ' ' || lower[at] == '.')) ++at;
        std::string number;
        end = at;
        while (end < lower.size() && (isDigit(lower[end]) || lower[end] == ',' || lower[end] == '.')) {
            // Commas are dropped wherever they stand, so Indian grouping works: "1,50,000" becomes
            // 150000.
            if (lower[end] != ',') number.push_back(lower[end]);
            ++end;
        }
        while (!number.empty() && number.back() == '.') number.pop_back();
        // What is left begins with a digit and has at most 15 characters, so stod can neither fail
        // to convert nor go out of range.
        if (number.empty() || !isDigit(number[0]) || number.size() > 15) return std::nullopt;
        return std::stod(number);
    };
    // Applies the unit word behind the number: "2.5 lakh" gives 2.5 × 100000 = 250000 rupees.
    const auto scaled = [&](double value, std::size_t end) {
        auto rest = lower.substr(end, 12);
        // When only blanks are left, find_first_not_of gives npos; the min turns that into the
        // length, and rest becomes empty.
        rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
        // A lone "k" counts only before a blank or at the end of the text, so "5 kg" stays 5 and
        // does not become 5000.
        if (rest.starts_with("lakh") || rest.starts_with("lac")) value *= 100000;
        else if (rest.starts_with("crore") || rest.starts_with("cr")) value *= 10000000;
        else if (rest.starts_with("thousand") || rest.starts_with("k ") || rest == "k") value *= 1000;
        return value;
    };
    // npos means nothing found yet, and as the largest position it also lets the first hit win
    // every "is it earlier" test.
    std::size_t best = std::string::npos;
    double amount = 0;
    for (const auto* marker : {"₹", "rs.", "rs ", "inr", "rupees "}) {
        for (auto at = lower.find(marker); at != std::string::npos; at = lower.find(marker, at + 1)) {
            // Later hits of the same marker lie further on still, so the search for this marker
            // can stop.
            if (at >= best) break;
            std::size_t end = 0;
            // A marker with no number behind it, as in "rupees only", changes nothing, and the
            // search moves to its next occurrence.
            if (const auto value = numberAt(at + std::string(marker).size(), end)) {
                best = at;
                amount = scaled(*value, end);
            }
        }
    }
    // "60,000 rupees" or "2 lakh" with the marker after the number.
    for (std::size_t i = 0; i < lower.size() && i < best; ++i) {
        // Skips positions inside a number: after "60,000" has been tried from the 6, the 000
        // behind the comma is not tried as a number of its own.
        if (!isDigit(lower[i]) || (i > 0 && (isDigit(lower[i - 1]) || lower[i - 1] == ','))) continue;
        std::size_t end = 0;
        const auto value = numberAt(i, end);
        if (!value) continue;
        auto rest = lower.substr(end, 10);
        rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
        // A number with none of these behind it, such as the one in "200 pieces", is not money and
        // is passed over.
        if (rest.starts_with("rupees") || rest.starts_with("rs") || rest.starts_with("/-") || rest.starts_with("lakh") ||
            rest.starts_with("lac") || rest.starts_with("crore")) {
            best = i;
            amount = scaled(*value, end);
            break;
        }
    }
    // Zero stands for "no amount found" as well as for one above the limit. The limit is tested on
    // the double, before the conversion below, so the value always fits the integer.
    if (best == std::string::npos || amount <= 0 || amount * 100 > double(kMaxCustomerPaise)) return 0;
    // The half rounds to the nearest paisa. 19.99 × 100 comes out just under 1999 in floating
    // point, and a bare cast would give 1998.
    return std::int64_t(amount * 100 + 0.5);
}

std::string emailIn(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        // Splits on blanks, brackets, commas and semicolons, so an address written as "<address>,"
        // is tested without them. Full stops cannot be separators as addresses contain them;
        // trailing ones are taken off afterwards.
        auto end = text.find_first_of(" \t\r\n,;<>()", start);
        if (end == std::string::npos) end = text.size();
        auto word = text.substr(start, end - start);
        while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.pop_back();
        if (isEmailAddress(word)) return word;
        start = end + 1;
    }
    return {};
}

// True when no ASCII letter or digit touches the match on either side; the ends of the text count
// as borders. This keeps "Pune" from being found in "Punekar". The cast matters, because isalnum
// is undefined for negative char values.
bool isWordAt(const std::string& lower, std::size_t at, std::size_t length)
{
    const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    return (at == 0 || !letter(lower[at - 1])) && (at + length >= lower.size() || !letter(lower[at + length]));
}

// Returns the city named first in the text, whatever its place in the list. In "From Surat, not
// Mumbai", Mumbai is tried first and found at 16, then Surat at 5 replaces it.
std::string cityIn(const std::string& text)
{
    const auto lower = lowered(text);
    std::size_t best = std::string::npos;
    std::string city;
    for (const auto* name : kCities) {
        const auto wanted = lowered(name);
        for (auto at = lower.find(wanted); at != std::string::npos && at < best; at = lower.find(wanted, at + 1))
            if (isWordAt(lower, at, wanted.size())) {
                best = at;
                city = name;
            }
    }
    return city;
}

// Up to `most` words that begin with a capital letter, read from `at`.
std::string capitalisedWords(const std::string& text, std::size_t at, int most)
{
    std::string out;
    int words = 0;
    while (at < text.size() && words < most) {
        while (at < text.size() && text[at] == ' ') ++at;
        // A word may hold letters, digits, &, ' and -. Anything else ends it, and if that is not a
        // blank it also ends the whole phrase.
        auto end = at;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '&' ||
                                     text[end] == '\'' || text[end] == '-'))
            ++end;
        // "Sharma Textiles in Surat" stops at the small "in" and gives "Sharma Textiles"; a comma
        // or line break stops it the same way, because no word begins there.
        if (end == at || !std::isupper(static_cast<unsigned char>(text[at]))) break;
        out += (out.empty() ? "" : " ") + text.substr(at, end - at);
        ++words;
        at = end;
    }
    return out;
}

// The order of the phrases decides, not their order in the text: the second is tried only if no
// occurrence of the first is followed by a capitalised word.
std::string afterPhrase(const std::string& text, std::initializer_list<const char*> phrases, int most)
{
    // Positions found in the lower-cased copy are used on the original, whose capitals are needed,
    // so lowering must not change the length of the text.
    const auto lower = lowered(text);
    for (const auto* phrase : phrases)
        for (auto at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at + 1))
            if (isWordAt(lower, at, std::string(phrase).size()))
                if (auto words = capitalisedWords(text, at + std::string(phrase).size(), most); !words.empty())
                    return words;
    return {};
}

std::string languageOf(const std::string& text)
{
    // Devanagari letters are three bytes beginning E0 A4 or E0 A5.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 0xE0 &&
            (static_cast<unsigned char>(text[i + 1]) == 0xA4 || static_cast<unsigned char>(text[i + 1]) == 0xA5))
            return "Hindi";
    // Blanks at both ends let the first and last words match the patterns, which carry a blank on
    // each side so that "hai" is not found inside a longer word.
    const auto lower = " " + lowered(text) + " ";
    for (const auto* word : {" hai ", " chahiye ", " bhai ", " kya ", " bhejo ", " kitne ", " rate kya "})
        if (lower.find(word) != std::string::npos) return "Hinglish";
    return "English";
}

// Puts the readers above together into the fields of a new lead. The result is only returned, not
// stored.
Json leadDraft(const std::string& enquiry, const std::string& today)
{
    const auto city = cityIn(enquiry);
    auto company = afterPhrase(enquiry, {"from"}, 5);
    // "from Surat" names a place and not a firm, so the company is left empty; "from Surat
    // Textiles" differs from the city and is kept.
    if (company == city) company.clear();
    // "regards," comes before "regards" because the reader of capitalised words stops at a comma:
    // the plain phrase alone would find no name in "Regards, Amit".
    const auto contact = afterPhrase(enquiry, {"i am", "i'm", "this is", "my name is", "regards,", "regards"}, 3);
    auto interest = trimmed(enquiry);
    if (characters(interest) > kInterestLength) {
        // Cut on a character boundary, then at the last blank.
        std::size_t cut = 0, count = 0;
        // The step comes before the test, so count rises only when cut has reached the first byte
        // of the next character or the closing null. When the count is full, cut lies between two
        // characters.
        while (cut < interest.size() && count < kInterestLength)
            if ((static_cast<unsigned char>(interest[++cut]) & 0xC0) != 0x80) ++count;
        interest = interest.substr(0, cut);
        // The blank is used only if it lies past byte 150; otherwise a long text with one early
        // blank would shrink to a word or two.
        if (const auto blank = interest.rfind(' '); blank != std::string::npos && blank > kInterestLength / 2)
            interest.erase(blank);
        interest += "…";
    }
    // Text fields stay empty, and the amount 0, where nothing was found. The interest may be
    // shortened, but the notes keep the entire message. Stage and source are fixed, and the
    // follow-up is set to the next day.
    return Json{{"company", company},
                {"contact", contact},
                {"phone", phoneIn(enquiry)},
                {"email", emailIn(enquiry)},
                {"city", city},
                {"valuePaise", amountIn(enquiry)},
                {"interest", interest},
                {"notes", "Enquiry received " + today + ":\n" + trimmed(enquiry)},
                {"stage", "New enquiry"},
                {"source", "WhatsApp"},
                {"language", languageOf(enquiry)},
                {"followUp", addDays(today, 1)}};
}

void postAssistantDraft(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).assistant) throw HttpError(403, kNoAssistant);
    const auto body = call.bodyObject();
    const auto leadId = body.value("leadId", Json());
    // A missing leadId arrives as null and is refused by the type check, which must come first:
    // get<std::string> throws on other types.
    if (!leadId.is_string() || leadId.get<std::string>().empty() || leadId.get<std::string>().size() > kMaxShortText)
        throw HttpError(400, "Choose the customer to write to.");
    // The contains test must stay in front, as indexing a const Json with a missing key is
    // undefined. Absent or null means English.
    const auto language = body.contains("language") && !body["language"].is_null()
                              ? checkedText(body["language"], "language", kMaxShortText)
                              : std::string("English");
    if (!oneOf(language, kCustomerLanguages)) throw HttpError(400, "Choose English, Hindi or Hinglish.");
    const auto& user = call.signedIn();
    const auto [customer, business] = context.store.read([&](SqliteDb& db) {
        const auto found = findDocument(db, user.workspaceId, "customer", leadId.get<std::string>());
        // A customer the user may not see gets the same answer as one that does not exist, so the
        // reply does not give away that the record is there.
        if (!found || !canSee(customerViewer(user), found->body))
            throw HttpError(404, "This customer no longer exists.");
        const auto workspace = findWorkspace(db, user.workspaceId);
        return std::pair{found->body, workspace ? workspace->name : std::string("our team")};
    });
    // The template reads the customer as shownCustomer presents it to this user, not the stored
    // record, so the message is built from the same view the user gets.
    const auto draft = followUpMessage(shownCustomer(customer, customerViewer(user)), language, user.name, business);
    sendJson(call.response, Json{{"text", draft.text}, {"label", draft.label}});
}

// Takes both the right to add customers and the assistant right, then answers with a draft.
// Nothing is written to the store.
void postAssistantEnquiry(Call& call, ServiceContext& context)
{
    if (!customerRights(call.signedIn()).create) throw HttpError(403, "Your workspace owner has not allowed you to add customers.");
    if (!customerRights(call.signedIn()).assistant) throw HttpError(403, kNoAssistant);
    const auto body = call.bodyObject();
    const auto text = checkedText(body.value("text", Json()), "enquiry", kMaxEnquiry);
    if (text.empty()) throw HttpError(400, "Paste the customer's message first.");
    sendJson(call.response, Json{{"draft", leadDraft(text, context.today())}});
}

} // namespace

// Both handlers hold context by reference, so it must live as long as the router.
void addAssistantDraftRoutes(Router& router, ServiceContext& context)
{
    router.add("POST", "/assistant/draft", [&context](Call& call) { postAssistantDraft(call, context); });
    router.add("POST", "/assistant/enquiry", [&context](Call& call) { postAssistantEnquiry(call, context); });
}
