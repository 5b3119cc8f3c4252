/*
 * Works out the card files of a batch, hands them to the desktop host over a native channel,
 * builds and opens chat links, and copies one card or photo to the clipboard. The paths from
 * catalogueCardFiles, checked against the disk, have the form handoffCatalogueCards sends on.
 * copyCataloguePhoto builds its names by the same scheme, so a change to the file names must be
 * made in both. Searches for files on disk run on a worker thread while the coroutine waits.
 */
#include "sharing/cards/card_handoff.h"

#include "api/api_exception.h"
#include "api/clipboard_image.h"
#include "api/desktop_links.h"
#include "api/native_channel.h"
#include "api/values.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cmath>
#include <optional>

namespace {

constexpr auto kChannel = "corvelo/catalogue-share";
// Bounds both the number of articles in a batch and the highest article number accepted.
constexpr int kMostArticles = 50;
// What the host takes in one list, and of one article.
constexpr int kMostCards = 650;
constexpr int kMostArticleCards = 50;
constexpr int kFewestDigits = 7;
constexpr int kMostDigits = 15;
constexpr int kMostMessage = 6000;
constexpr auto kWebChat = "https://wa.me/";

constexpr auto kBatchSize = "Choose between 1 and 50 articles for a Desktop sharing batch.";
constexpr auto kInvalidOrder = "Invalid article order. Review the sharing selection again.";
constexpr auto kMissingCard = "A prepared card is missing. Prepare the sharing package again.";
// Texts that name the desktop say the one the program runs on.
QString notTrue()
{
    return desktopWording("Windows could not prepare the sharing selection.",
                          "Your desktop could not prepare the sharing selection.");
}
QString noMessage()
{
    return desktopWording("Windows sharing is unavailable. Open the sharing folder instead.",
                          "Sharing from your desktop is unavailable. Open the sharing folder instead.");
}
QString update()
{
    return desktopWording("Install the latest Nabru Windows update to share the prepared cards. Your files remain saved.",
                          "Install the latest Nabru update to share the prepared cards. Your files remain saved.");
}
QString desktopName()
{
    return desktopWording("Windows", "your desktop");
}
constexpr auto kBadPhone = "Enter the customer number with its country code.";
constexpr auto kTooLong = "This caption is too long. Copy it and paste it in the chat.";
constexpr auto kNotOpened = "Could not open WhatsApp. Use the browser option or copy the caption.";
constexpr auto kNoPhoto = "This article has no approved photo.";
constexpr auto kNotCopied = "Could not copy the photo. Attach its numbered file from the sharing folder.";

// Being noreturn, both overloads let callers use an optional right after the check that fails on
// an empty one.
[[noreturn]] void fail(const char* message)
{
    throw ApiException(QString::fromUtf8(message));
}

[[noreturn]] void fail(const QString& message)
{
    throw ApiException(message);
}

// Pads to at least two digits and never cuts: 7 gives "07", 12 gives "12".
QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The integer value of an article's number; none when it is no number.
std::optional<qint64> articleNumber(const Json& article)
{
    if (!article.is_object()) return std::nullopt;
    const auto it = article.find("number");
    if (it == article.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // Tested before the cast, because converting a double that is not finite or does not fit
        // the integer type is undefined behaviour.
        if (!std::isfinite(value) || std::abs(value) > 1e9) return std::nullopt;
        // The fraction is dropped, so 3.7 counts as 3, and 0.5 becomes 0, which catalogueCardFiles
        // then refuses.
        return qint64(std::trunc(value));
    }
    return std::nullopt;
}

// One card per approved photo, and one for an article with fewer than two.
qsizetype cardCount(const Json& article)
{
    if (!article.is_object()) return 1;
    const auto photos = article.find("photos");
    // A missing "photos", or one that is not an array, counts as no entries. So 0 or 1 photos give
    // one card and 4 photos give four.
    const qsizetype entries = photos != article.end() && photos->is_array() ? qsizetype(photos->size()) : 0;
    return std::max<qsizetype>(entries, 1);
}

// The first card path that does not exist; none when all of them do.
std::optional<QString> firstMissing(const QStringList& paths)
{
    // Stops at the first miss; a directory of that name counts as missing too.
    for (const QString& path : paths)
        if (!QFileInfo(path).isFile()) return path;
    return std::nullopt;
}

// The messenger's links keep the marks a browser's component encoding keeps.
QString linkComponent(const QString& text)
{
    return queryComponent(text, "!*'()");
}

// A parameter with an empty value is written as its bare name, without "=": phone "1234567" with
// an empty text gives "phone=1234567&text".
QString query(const std::vector<std::pair<QString, QString>>& parameters)
{
    QStringList parts;
    for (const auto& [name, value] : parameters)
        parts << (value.isEmpty() ? linkComponent(name) : linkComponent(name) + QLatin1Char('=') + linkComponent(value));
    return parts.join(QLatin1Char('&'));
}

// The customer number as digits only, or none when it is not 7 to 15 digits starting 1 to 9.
std::optional<QString> chatDigits(const QString& phone)
{
    // Separators are skipped and any other character refuses the whole number: "+12 (345) 67-89"
    // gives "123456789", while "12a4567" gives none.
    QString digits;
    for (const QChar c : phone.trimmed()) {
        if (c.isSpace() || c == u'(' || c == u')' || c == u'+' || c == u'.' || c == u'-') continue;
        // Compares with the ASCII digits on purpose of the link: digits of other scripts are
        // refused rather than copied into it.
        if (c < u'0' || c > u'9') return std::nullopt;
        digits += c;
    }
    // The length is tested first, so front() is never called on an empty string.
    if (digits.size() < kFewestDigits || digits.size() > kMostDigits || digits.front() == u'0') return std::nullopt;
    return digits;
}

}  // namespace

// Checks the whole batch before building any path, then lists the cards article by article in the
// order given. The parameters are taken by value because a coroutine's references could dangle
// once it is suspended.
QCoro::Task<QStringList> catalogueCardFiles(QString folder, std::vector<Json> articles)
{
    if (articles.empty() || articles.size() > size_t(kMostArticles)) fail(kBatchSize);
    // Runs parallel to `articles`: the path loop below reads both with the same index.
    std::vector<int> numbers;
    qsizetype cards = 0;
    for (const Json& article : articles) {
        const std::optional<qint64> number = articleNumber(article);
        if (!number || *number < 1 || *number > kMostArticles) fail(kInvalidOrder);
        numbers.push_back(int(*number));
        const qsizetype count = cardCount(article);
        // The host takes photo numbers up to 50 only; said here with the article it is about.
        if (count > kMostArticleCards)
            throw ApiException(QStringLiteral("Article %1 has %2 photos ticked, more than the %3 %4 can share for one "
                                              "article. Tick fewer of its photos, then prepare the batch again.")
                                   .arg(twoDigits(int(*number)))
                                   .arg(count)
                                   .arg(kMostArticleCards)
                                   .arg(desktopName()));
        // The total needs its own limit, since 50 articles of 50 cards each would pass the check
        // per article with 2500 cards. Thirteen such articles make exactly 650 and are accepted.
        cards += count;
    }
    // The host refuses longer lists with a message that does not say why; refused here, before
    // anything is handed over, with what to do about it.
    if (cards > kMostCards)
        throw ApiException(QStringLiteral("This batch has %1 cards, more than the %2 %3 can share at once. "
                                          "Tick fewer photos per article or choose a smaller \"Items per batch\", "
                                          "then prepare the batch again.")
                               .arg(cards)
                               .arg(kMostCards)
                               .arg(desktopName()));
    const QDir root(folder);
    QStringList paths;
    for (size_t i = 0; i < articles.size(); ++i) {
        const QString stem = twoDigits(numbers[i]);
        const qsizetype count = cardCount(articles[i]);
        for (qsizetype card = 1; card <= count; ++card) {
            // The first card carries no card number: article 7 with three photos gives
            // "07-card.png", "07-2-card.png" and "07-3-card.png".
            const QString name = card == 1 ? stem + QStringLiteral("-card.png")
                                           : stem + QLatin1Char('-') + QString::number(card) + QStringLiteral("-card.png");
            paths << QFileInfo(root.filePath(name)).absoluteFilePath();
        }
    }
    // The lambda owns a copy of the list, so the worker thread shares no local variable with this
    // coroutine, which still returns its own list afterwards.
    auto test = [paths] { return firstMissing(paths); };
    const std::optional<QString> missing = co_await QtConcurrent::run(test);
    if (missing) fail(kMissingCard);
    co_return paths;
}

// Sends {"files": [...]} to the host and returns normally only when the host answers true; every
// other answer becomes an ApiException.
QCoro::Task<void> handoffCatalogueCards(QStringList paths, bool copy)
{
    Json argument = Json::object();
    Json files = Json::array();
    for (const QString& path : paths) files.push_back(us(path));
    argument["files"] = std::move(files);
    const QString channel = QString::fromLatin1(kChannel);
    const QString method = copy ? QStringLiteral("copyFiles") : QStringLiteral("shareFiles");
    NativeMethodAnswer answer;
    // Only a missing channel is translated here; any other exception from the call passes to the
    // caller unchanged.
    try {
        answer = co_await invokeNativeMethod(channel, method, std::move(argument));
    } catch (const NativeChannelMissing&) {
        fail(update());
    }
    if (std::holds_alternative<NativeMethodNotImplemented>(answer)) fail(update());
    if (const auto* error = std::get_if<NativeMethodError>(&answer)) {
        // The host's own message is preferred; an absent or blank one falls back to the general
        // text.
        if (error->message && !error->message->trimmed().isEmpty()) throw ApiException(*error->message);
        fail(noMessage());
    }
    const Json& value = std::get<Json>(answer);
    // Only the boolean true is success, so null, 1 or "true" fail. The type is tested first
    // because get<bool>() throws on a value that is not a boolean.
    if (!(value.is_boolean() && value.get<bool>())) fail(notTrue());
}

// Not a coroutine, so a bad number or an overlong text throws at the call itself. The number is
// checked first, and its message wins when both are wrong.
QString catalogueChatUri(const QString& phone, const QString& text, bool web)
{
    const std::optional<QString> digits = chatDigits(phone);
    if (!digits) fail(kBadPhone);
    // Counts UTF-16 units before encoding, so an emoji may count as two; 6000 units pass and 6001
    // fail.
    if (text.size() > kMostMessage) fail(kTooLong);
    // The web link carries the number in its path, the program's link as a query parameter.
    if (web) return QString::fromLatin1(kWebChat) + *digits + QLatin1Char('?') + query({{QStringLiteral("text"), text}});
    return QStringLiteral("whatsapp://send?") + query({{QStringLiteral("phone"), *digits}, {QStringLiteral("text"), text}});
}

QCoro::Task<void> openCatalogueChat(QString phone, QString text, bool web)
{
    // Where the desktop would swallow the program's link, the web chat opens in the browser.
    const QUrl link(catalogueChatUri(phone, text, web || !desktopOpensProgramLinks()), QUrl::StrictMode);
    // The link is built before this block, so a bad number or a long caption keeps its own
    // message; only a failure to open it is reworded.
    try {
        openLink(link);
    } catch (const ApiException&) {
        fail(kNotOpened);
    }
    co_return;
}

QCoro::Task<void> copyCataloguePhoto(QString folder, int number, int photoIndex)
{
    // The index counts from 0 but file names from 1, with the first left bare: article 7 gives
    // "07" for index 0 and "07-3" for index 2.
    const QString stem = twoDigits(number) + (photoIndex > 0 ? QLatin1Char('-') + QString::number(photoIndex + 1) : QString());
    const QDir root(folder);
    // The order is the preference: the card, then the PNG photo, then the JPEG.
    const QStringList candidates{root.filePath(stem + QStringLiteral("-card.png")), root.filePath(stem + QStringLiteral(".png")),
                                 root.filePath(stem + QStringLiteral(".jpg"))};
    auto find = [candidates]() -> std::optional<QString> {
        for (const QString& candidate : candidates)
            if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
        return std::nullopt;
    };
    const std::optional<QString> chosen = co_await QtConcurrent::run(find);
    // No candidate on disk ends here, before the clipboard is touched.
    if (!chosen) fail(kNoPhoto);
    const bool copied = co_await copyImageFileToClipboard(*chosen);
    if (!copied) fail(kNotCopied);
}
