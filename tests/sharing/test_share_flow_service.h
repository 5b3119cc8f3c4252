#pragma once

// The sharing routes of a scripted service for the share dialog's flow tests, and scripted
// stand-ins for the desktop hand-over: what each request and hand-over received, answers built
// from the request as the real service builds them, and faults a test switches on.

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/json.h"
#include "api/native_channel.h"
#include "sharing/share_dialog/share_dialog_state.h"
#include "support/dialog_fixture.h"
#include "support/scripted_routes.h"
#include "support/solid_png.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

constexpr int kPatienceMs = 30000;

// Two selected articles.
inline const QString kA = QStringLiteral("A");
inline const QString kB = QStringLiteral("B");

inline Json bodyOf(const ReceivedRequest& request)
{
    const QByteArray& raw = request.decodedBody.isEmpty() ? request.body : request.decodedBody;
    return raw.isEmpty() ? Json::object() : Json::parse(raw.toStdString());
}

inline QString text(const Json& value) { return qs(jsonText(value)); }

// An article the service knows: its photos as the preview lists them.
struct ScriptedArticle
{
    Json photos = Json::array();  // [{photoId, version, label}]
    Json photoVersion;            // null for none
};

// The sharing family of routes on a ScriptedRoutes server.
class ShareRoutes
{
public:
    explicit ShareRoutes(ScriptedRoutes& routes) : m_routes(routes)
    {
        customers["c1"] = jsonLiteral("{'id':'c1','company':'Mehta Textiles','contact':'Asha','phone':'9876543210','secondaryPhone':'9123456780','additionalPhones':[]}");
        customers["c2"] = jsonLiteral("{'id':'c2','company':'Rao Fabrics','contact':'Ravi','phone':'+44 20 7946 0000','secondaryPhone':'','additionalPhones':[]}");
        routes.server().setHandler([this](const ReceivedRequest& request) { return answer(request); });
    }

    // Articles by id; an article not listed has one photo "primary" of version 1.
    std::map<QString, ScriptedArticle> articles;
    QHash<QString, Json> customers;
    // Per customer id and number: article id → photo version that the preview gives instead.
    QHash<QString, QHash<QString, QString>> photoVersionFor;
    // Per customer id and number: article id → the photos that the preview lists instead.
    QHash<QString, QHash<QString, Json>> photosFor;
    // Preview answers name this customer id instead (by the selection's customer id).
    QHash<QString, QString> previewCustomerFor;
    bool echoRecipientPhone = true;
    // The status of every item of a new delivery, and of the items on the next reads.
    QString sendStatus = QStringLiteral("queued");
    // Sends to these customer id + "/" + number answer with this status.
    QHash<QString, int> sendFailure;
    int confirmedStatus = 200;
    int previewStatus = 200;
    bool connected = true;
    QSize photoSize{80, 60};

    // Delivery id → the delivery record the service holds (tests edit item statuses).
    std::map<QString, Json> deliveries;

    [[nodiscard]] int approvals() const { return m_routes.countOf(QStringLiteral("/catalogue/sharing/approve")); }
    [[nodiscard]] int previews() const { return m_routes.countOf(QStringLiteral("/catalogue/sharing/preview")); }
    [[nodiscard]] QList<Json> bodiesTo(const QString& route) const
    {
        QList<Json> bodies;
        for (const ReceivedRequest& request : m_routes.sentTo(route)) bodies << bodyOf(request);
        return bodies;
    }
    [[nodiscard]] int photoRequests(const QString& articleId) const
    {
        int count = 0;
        for (const ReceivedRequest& request : m_routes.server().requests())
            if (ScriptedRoutes::routeOf(request).startsWith(QStringLiteral("/catalogue/sharing/photos/") + articleId)) ++count;
        return count;
    }
    // Sets the status of every item of a delivery the service holds.
    void setDeliveryStatus(const QString& deliveryId, const QString& status)
    {
        for (Json& item : deliveries[deliveryId]["items"]) item["status"] = us(status);
    }
    void setItemStatus(const QString& deliveryId, const QString& articleId, const QString& status)
    {
        for (Json& item : deliveries[deliveryId]["items"])
            if (text(item["productId"]) == articleId) item["status"] = us(status);
    }

private:
    Json itemsFor(const Json& selection, const QString& customerKey, bool approved) const
    {
        Json items = Json::array();
        int number = 0;
        for (const Json& id : selection.value("productIds", Json::array())) {
            const QString articleId = text(id);
            Json item{{"id", us(articleId)}};
            if (approved) item["number"] = ++number;
            item["name"] = us(QStringLiteral("Article ") + articleId);
            item["caption"] = us(QStringLiteral("Caption of ") + articleId);
            const auto known = articles.find(articleId);
            ScriptedArticle article = known != articles.end() ? known->second : ScriptedArticle{};
            if (known == articles.end()) article.photos = jsonLiteral("[{'photoId':'primary','version':'1','label':'Front'}]");
            const auto changed = photoVersionFor.value(customerKey);
            if (changed.contains(articleId))
                for (Json& photo : article.photos) photo["version"] = us(changed.value(articleId));
            if (photosFor.value(customerKey).contains(articleId)) article.photos = photosFor.value(customerKey).value(articleId);
            if (!selection.value("photos", true)) {
                article.photos = Json::array();
                article.photoVersion = nullptr;
            }
            item["photos"] = article.photos;
            item["photoVersion"] = article.photoVersion;
            items.push_back(item);
        }
        return items;
    }

    Json customerFor(const Json& selection) const
    {
        const QString id = text(selection.value("customerId", Json()));
        const QString named = previewCustomerFor.value(id, id);
        Json customer = customers.value(named, Json{{"id", us(named)}, {"company", "Unknown"}});
        return customer;
    }

    ScriptedAnswer answer(const ReceivedRequest& request)
    {
        const QString route = ScriptedRoutes::routeOf(request);
        if (route == QLatin1String("/access")) return m_routes[route];
        if (route.startsWith(QLatin1String("/catalogue/sharing/photos/")))
            return ScriptedAnswer::bytes(solidPng(QColor(0x33, 0x66, 0x99), photoSize));
        if (route == QLatin1String("/whatsapp/status"))
            return json(200, connected ? jsonLiteral("{'configured':true,'connection':{'id':'conn-1','displayPhone':'+91 90000 00001','status':'active'},'note':''}")
                                       : jsonLiteral("{'configured':false,'connection':null,'note':''}"));
        const Json body = bodyOf(request);
        if (route == QLatin1String("/catalogue/sharing/preview")) {
            if (previewStatus != 200) return json(previewStatus, Json{{"error", "The catalogue is being updated. Try again."}});
            const QString phone = text(body.value("recipientPhone", Json("primary")));
            const QString key = text(body["customerId"]) + QLatin1Char('/') + phone;
            Json preview{{"reviewToken", us(QStringLiteral("token-") + key)}, {"workspace", "Nabru Demo"}, {"customer", customerFor(body)}};
            if (echoRecipientPhone) preview["recipientPhone"] = us(phone);
            preview["warnings"] = Json::array();
            preview["items"] = itemsFor(body, key, false);
            return json(200, preview);
        }
        if (route == QLatin1String("/catalogue/sharing/approve")) {
            const Json selection = body.value("selection", Json::object());
            const QString phone = text(selection.value("recipientPhone", Json("primary")));
            const QString key = text(selection["customerId"]) + QLatin1Char('/') + phone;
            Json share{{"id", us(QStringLiteral("share-%1").arg(++m_shares))}, {"status", "approved"}, {"workspace", "Nabru Demo"},
                       {"purpose", body.value("purpose", Json())}};
            if (echoRecipientPhone) share["recipientPhone"] = us(phone);
            share["customer"] = customerFor(selection);
            share["items"] = itemsFor(selection, key, true);
            return json(200, share);
        }
        if (route.startsWith(QLatin1String("/catalogue/sharing/")) && route.endsWith(QLatin1String("/prepared")))
            return json(200, Json{{"ok", true}});
        if (route.startsWith(QLatin1String("/catalogue/sharing/")) && route.endsWith(QLatin1String("/confirmed"))) {
            if (confirmedStatus != 200) return json(confirmedStatus, Json{{"error", "This share was already confirmed."}});
            return json(200, Json{{"ok", true}});
        }
        if (route == QLatin1String("/whatsapp/send-catalogue")) return sendCatalogue(body);
        if (route.startsWith(QLatin1String("/whatsapp/deliveries/"))) {
            QString id = route.mid(int(qstrlen("/whatsapp/deliveries/")));
            const bool stop = id.endsWith(QLatin1String("/stop"));
            if (stop) id.chop(5);
            const auto it = deliveries.find(id);
            if (it == deliveries.end()) return json(404, Json{{"error", "Delivery not found."}});
            if (stop) {
                it->second["stopped"] = true;
                for (Json& item : it->second["items"])
                    if (text(item["status"]) == QLatin1String("queued")) item["status"] = "cancelled";
            }
            return json(200, it->second);
        }
        return ScriptedAnswer::json(404, "{\"error\":\"Not found\"}");
    }

    ScriptedAnswer sendCatalogue(const Json& body)
    {
        // The share record the approval answered, found again by its id in the approvals sent.
        const QString shareId = text(body.value("shareId", Json()));
        const QList<ReceivedRequest> approvals = m_routes.sentTo(QStringLiteral("/catalogue/sharing/approve"));
        const int index = shareId.mid(6).toInt() - 1;
        if (index < 0 || index >= approvals.size()) return json(404, Json{{"error", "Share not found."}});
        const Json selection = bodyOf(approvals[index]).value("selection", Json::object());
        const QString phone = text(selection.value("recipientPhone", Json("primary")));
        const QString key = text(selection["customerId"]) + QLatin1Char('/') + phone;
        if (sendFailure.contains(key)) return json(sendFailure.value(key), Json{{"error", us(QStringLiteral("Sending to %1 failed.").arg(key))}});

        const QString id = QStringLiteral("d-%1").arg(++m_deliveries);
        Json customer = customerFor(selection);
        Json record{{"id", us(id)}, {"shareId", us(shareId)}, {"customer", {{"id", customer["id"]}, {"company", customer["company"]}, {"phone", customer["phone"]}}}};
        if (echoRecipientPhone) record["recipientPhone"] = us(phone);
        record["stopped"] = false;
        record["states"] = Json::array();
        Json items = Json::array();
        int number = 0;
        for (const Json& article : selection["productIds"])
            items.push_back(Json{{"productId", article}, {"number", ++number}, {"status", us(sendStatus)}, {"error", nullptr},
                                 {"caption", us(QStringLiteral("Caption of ") + text(article))}});
        record["items"] = items;
        deliveries[id] = record;
        return json(200, record);
    }

    static ScriptedAnswer json(int status, const Json& value) { return ScriptedAnswer::json(status, jsonBody(value)); }

    ScriptedRoutes& m_routes;
    int m_shares = 0;
    int m_deliveries = 0;
};

// The desktop side of a hand-over: the package folder is written here (a real folder with every
// card file the approval names), while the engine's own hand-over reaches a recording host
// channel and a recording desktop. A fault makes the host or the desktop refuse.
struct ScriptedHandoff
{
    static constexpr auto kChannel = "corvelo/catalogue-share";

    QTemporaryDir root;
    int packages = 0;
    QList<bool> exportedWithCards;
    QList<QStringList> handedOver;  // the files of each hand-over
    QList<bool> copied;
    struct Chat
    {
        QString phone;  // the digits of the link
        QString text;
        bool web = false;
    };
    QList<Chat> chats;
    std::optional<QString> hostRefusal;  // the host answers share_unavailable with it
    bool desktopRefuses = false;

    ScriptedHandoff()
    {
        registerHost();
        setDesktopOpenerForTests([this](const QUrl& link) {
            if (desktopRefuses) return false;
            QString query = link.query(QUrl::FullyEncoded);
            query.replace(QLatin1Char('+'), QLatin1Char(' '));
            const QUrlQuery items(query);
            const bool web = link.scheme() == QLatin1String("https");
            chats << Chat{web ? link.path().mid(1) : items.queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded),
                          items.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), web};
            return true;
        });
    }
    ~ScriptedHandoff()
    {
        registerNativeChannel(QString::fromLatin1(kChannel), {});
        setDesktopOpenerForTests({});
    }

    // A host that predates the channel.
    void dropHost() { registerNativeChannel(QString::fromLatin1(kChannel), {}); }

    void registerHost()
    {
        registerNativeChannel(QString::fromLatin1(kChannel), [this](QString method, Json argument) -> QCoro::Task<NativeMethodAnswer> {
            if (hostRefusal) co_return NativeMethodAnswer(NativeMethodError{QStringLiteral("share_unavailable"), *hostRefusal});
            QStringList files;
            for (const Json& file : argument.value("files", Json::array())) files << text(file);
            handedOver << files;
            copied << (method == QLatin1String("copyFiles"));
            co_return NativeMethodAnswer(Json(true));
        });
    }

    void install(CatalogueShareDialogState& state)
    {
        ScriptedHandoff* self = this;
        state.handoffCalls.exportShare = [self](Json share, SharePhotoBytes, bool cards, bool,
                                                std::shared_ptr<CatalogueCardRenderer>) -> QCoro::Task<QString> {
            self->exportedWithCards << cards;
            const QString folder = self->root.filePath(QStringLiteral("package-%1").arg(++self->packages));
            QDir().mkpath(folder);
            const QByteArray png = solidPng(Qt::white);
            for (const Json& item : share["items"]) {
                const QString stem = QStringLiteral("%1").arg(item["number"].get<int>(), 2, 10, QLatin1Char('0'));
                const int count = std::max<int>(1, int(item.value("photos", Json::array()).size()));
                for (int card = 1; card <= count; ++card) {
                    QFile file(folder + QLatin1Char('/') + stem + (card == 1 ? QString() : QStringLiteral("-%1").arg(card)) + QStringLiteral("-card.png"));
                    if (file.open(QIODevice::WriteOnly)) file.write(png);
                }
            }
            co_return QDir(folder).absolutePath();
        };
    }
};

// A chosen-customer entry as the recipient picker makes it.
inline Json chosenEntry(const char* id, const char* phoneChoice, const char* primary, const char* secondary = "")
{
    return Json{{"id", id}, {"customerId", id}, {"company", us(QStringLiteral("Company ") + QLatin1String(id))},
                {"recipientPhone", phoneChoice}, {"primaryPhone", primary}, {"secondaryPhone", secondary}, {"phone", primary}};
}

// The set-up of the flow tests: a scripted service with the sharing routes, a client of it (with
// a teammate's rights when given), scripted hand-overs, and states made over them.
class ShareFlowFixture : public DialogFixture
{
protected:
    // permissions: a JSON list of keys for a teammate; "owner" for the owner (whose record lists
    // only the photos the client's photo gate asks for); null for no record.
    void startService(const char* permissions = nullptr)
    {
        openDialogWindow(QSize(900, 700));
        m_share = std::make_unique<ShareRoutes>(*m_routes);
        if (!permissions) return;
        if (QByteArray(permissions) == "owner") {
            m_routes->answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral("{'role':'owner','permissions':{'catalogue.photos':true}}")));
            QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        } else {
            QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
        }
    }

    void stopService()
    {
        m_states.clear();
        m_handoff.reset();
        m_share.reset();
        closeDialogWindow();
        m_confirmed.clear();
        m_unfinished.clear();
        m_notices.clear();
    }

    CatalogueShareDialogState& makeState(const QStringList& articleIds, const std::function<void(CatalogueShareSetup&)>& tweak = {})
    {
        CatalogueShareSetup setup;
        setup.api = m_api.get();
        setup.articleIds = articleIds;
        setup.onConfirmed = [this](QStringList ids) { m_confirmed << ids; };
        setup.onUnfinished = [this](QStringList ids) { m_unfinished << ids; };
        if (tweak) tweak(setup);
        m_states.push_back(std::make_unique<CatalogueShareDialogState>(setup));
        CatalogueShareDialogState& state = *m_states.back();
        if (!m_handoff) m_handoff = std::make_unique<ScriptedHandoff>();
        m_handoff->install(state);
        QObject::connect(&state, &CatalogueShareDialogState::notice, &state, [this](const QString& note) { m_notices << note; });
        state.open();
        return state;
    }

    // Chooses the entries, leaves the customer choice and reviews; true in the reviewing stage.
    static bool reviewFor(CatalogueShareDialogState& state, const std::vector<Json>& entries)
    {
        for (const Json& entry : entries) state.choose(text(entry["id"]), entry);
        state.chooseCustomers();
        const auto reviewed = settle(state.review());
        return reviewed.ok() && state.stage() == ShareStage::Reviewing;
    }

    // Presses the primary button when it is enabled and waits for its operation to end.
    static bool pressPrimary(CatalogueShareDialogState& state)
    {
        if (!state.controls().primaryEnabled) return false;
        state.runPrimary();
        return spinUntil([&] { return !state.busy; }, kPatienceMs);
    }

    // Reviews, confirms every recipient's photos, ticks and presses the approval; true once its
    // operation ended in `stage`.
    static bool approveAndRun(CatalogueShareDialogState& state, const std::vector<Json>& entries, ShareStage stage)
    {
        if (!reviewFor(state, entries)) return false;
        confirmEveryPreview(state);
        state.setApproved(true);
        return pressPrimary(state) && state.stage() == stage;
    }

    // Confirms the photos of every recipient's preview, as the user does by viewing each.
    static void confirmEveryPreview(CatalogueShareDialogState& state)
    {
        const std::optional<Json> shown = state.activeRecipient;
        for (const Json& row : state.recipients->rows) {
            state.viewCustomer(row);
            state.confirmAllPhotos();
        }
        if (shown) state.viewCustomer(*shown);
    }

    std::unique_ptr<ShareRoutes> m_share;
    std::unique_ptr<ScriptedHandoff> m_handoff;
    std::vector<std::unique_ptr<CatalogueShareDialogState>> m_states;
    QList<QStringList> m_confirmed;
    QList<QStringList> m_unfinished;
    QStringList m_notices;
};
