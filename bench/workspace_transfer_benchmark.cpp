// The first upload of a local workspace into an empty shared one and the two-way syncs after it,
// both stand-ins on loopback: the upload, a later sync with nothing changed, and a sync with 100
// changed customers on each side. Each workspace size runs in a process of its own, so that the
// client's peak memory belongs to that size; the services' peaks are read before they stop.
//   workspace_transfer_benchmark [--articles N] [--customers N]   (20,000 and 50,000 by default;
//   a quarter of each is measured too, to show whether memory follows the workspace's size);
//   the first 2,000 articles (or all, when fewer) hold a stored photo
#include "bench_support.h"
#include "workspace_admin/transfer/automatic_workspace.h"
#include "workspace_admin/transfer/workspace_sync.h"

#include <QCoreApplication>
#include <QUrl>

#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

using namespace bench;

constexpr auto kOwner = "harish@kesarbagh.example";
constexpr auto kPassword = "owner-pass-2026";
constexpr int kChanges = 100;
constexpr int kPhotos = 2000;

// This computer's owner signs in to the seeded workspace; the online one claims its own.
void signIn(SalesApi& api, bool local)
{
    const Json body = local ? Json{{"name", ""}, {"email", kOwner}, {"password", kPassword}, {"workspace", ""}}
                            : Json{{"email", kOwner}, {"password", kPassword}};
    const QString path = local ? QStringLiteral("/auth/login") : QStringLiteral("/auth/corvelo");
    const auto signedIn = settle(api.call(path, QStringLiteral("POST"), body));
    if (!signedIn.ok()) throw std::runtime_error("the owner could not sign in: " + signedIn.message().toStdString());
}

Json post(SalesApi& api, const QString& path, Json body, const char* what)
{
    const auto answer = settle(api.call(path, QStringLiteral("POST"), std::move(body)), kSeedLimitMs);
    if (!answer.ok()) throw std::runtime_error(std::string(what) + " failed: " + answer.message().toStdString());
    return *answer.value;
}

// The ids of the first `count` records of this computer's side that `wanted` picks, read through
// the first upload's pages (the merge inventory leaves out what both sides agree on).
std::vector<std::string> idsWhere(SalesApi& local, std::size_t count, const std::function<bool(const Json& row)>& wanted)
{
    const Json selection{{"photos", true}, {"crm", true}};
    const Json summary = post(local, QStringLiteral("/workspace-transfer/preview"), selection, "the preview");
    std::vector<std::string> ids;
    Json after = nullptr;
    std::int64_t offset = 0;
    while (ids.size() < count) {
        Json body = selection;
        body["fingerprint"] = summary.value("fingerprint", Json());
        body["offset"] = offset;
        body["limit"] = 1000;
        body["after"] = after;
        const Json page = post(local, QStringLiteral("/workspace-transfer/page"), std::move(body), "a page");
        const Json& rows = page.value("rows", Json::array());
        if (rows.empty()) break;
        for (const Json& row : rows)
            if (wanted(row) && ids.size() < count) ids.push_back(jsonText(row.value("id", Json())));
        offset = page.value("nextOffset", offset);
        after = page.value("after", Json());
    }
    return ids;
}

std::vector<std::string> customers(SalesApi& local, std::size_t count)
{
    return idsWhere(local, count, [](const Json& entry) {
        const Json& fields = entry.value("fields", Json());
        return fields.is_object() && fields.contains("company") && fields.contains("stage");
    });
}

// The seed lists its demo photos and draws and stores each only when first viewed, so a fresh
// workspace stores none and none would travel: the first `count` articles with a photo are
// viewed once here.
std::size_t storePhotos(SalesApi& local, std::size_t count)
{
    std::vector<std::pair<std::string, std::string>> photos;
    idsWhere(local, count, [&photos](const Json& entry) {
        const Json& fields = entry.value("fields", Json());
        if (entry.value("kind", "") != "article" || !fields.is_object() || fields.value("photoVersion", "").empty())
            return false;
        photos.emplace_back(jsonText(entry.value("id", Json())), fields.value("photoVersion", ""));
        return true;
    });
    photos.resize(std::min(photos.size(), count));
    for (const auto& photo : photos) {
        const QString path = QStringLiteral("/catalogue/items/") + qs(photo.first) + QStringLiteral("/photo?version=") +
                             QString::fromUtf8(QUrl::toPercentEncoding(qs(photo.second)));
        const auto drawn = settle(local.imageBytes(path), kSeedLimitMs);
        if (!drawn.ok() || drawn.value->isEmpty())
            throw std::runtime_error("a demo photo could not be read: " + drawn.message().toStdString());
    }
    return photos.size();
}

void edit(SalesApi& api, const std::string& id, const char* field, const std::string& value)
{
    const auto current = settle(api.call(QStringLiteral("/customer-directory/") + qs(id)));
    if (!current.ok()) throw std::runtime_error("reading a customer failed: " + current.message().toStdString());
    Json body{{"updatedAt", current.value->value("updatedAt", "")}, {field, value}};
    const auto saved = settle(api.call(QStringLiteral("/leads/") + qs(id), QStringLiteral("PUT"), std::move(body)));
    if (!saved.ok()) throw std::runtime_error("a customer edit failed: " + saved.message().toStdString());
}

// A sync of a large workspace takes longer than the shared helper waits by default.
constexpr int kSyncWaitMs = 30 * 60 * 1000;

template <typename T>
Timed measured(QCoro::Task<T> task, const char* what)
{
    return timed(std::move(task), what, kSyncWaitMs);
}

// The processor time a process used so far (user and system), in milliseconds: where a
// phase's time goes, the client's or either service's.
double cpuMs(qint64 pid)
{
    std::ifstream stat("/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream rest(text.substr(end + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) system = std::atoll(field.c_str());
    }
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::string megabytesText(long long kb)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << double(kb) / 1024.0 << " MB";
    return text.str();
}

// One workspace size, in this process: prints its figures.
int measureSize(int argc, char** argv, int articles, int customerCount)
{
    return runInApplication(argc, argv, [&]() -> int {
        std::cout << "\nWorkspace of " << articles << " articles and " << customerCount << " customers" << std::endl;
        QElapsedTimer seeding;
        seeding.start();
        BenchServicePair pair(articles, customerCount, kOwner, kPassword);
        auto& local = pair.local;
        auto& shared = pair.shared;
        std::cout << "Both stand-ins up after " << qRound(msSince(seeding)) << " ms" << std::endl;

        SalesApi localApi(local.origin());
        SalesApi onlineApi(shared.origin() + QStringLiteral("/nabru"));
        SalesApi::setOnlineServiceAddress(onlineApi.address());
        signIn(localApi, true);
        signIn(onlineApi, false);

        QElapsedTimer photoTimer;
        photoTimer.start();
        const std::size_t photos = storePhotos(localApi, std::size_t(std::min(kPhotos, articles)));
        std::cout << photos << " photos stored after " << qRound(msSince(photoTimer)) << " ms" << std::endl;

        const Json preview = post(localApi, QStringLiteral("/workspace-transfer/preview"),
                                  Json{{"photos", true}, {"crm", true}}, "the preview");
        std::cout << "Records " << preview.value("total", 0) << ", "
                  << megabytesText(preview.value("bytes", 0LL) / 1024) << ", by kind " << preview["counts"].dump()
                  << std::endl;

        const auto cpu = [&] { return std::array<double, 3>{cpuMs(0), cpuMs(local.pid()), cpuMs(shared.pid())}; };
        auto before = cpu();
        const auto row = [&](const char* name, const Timed& figure, const char* aim) {
            const auto now = cpu();
            std::cout << std::left << std::setw(34) << name << std::right << std::fixed << std::setprecision(0)
                      << std::setw(8) << figure.ms << " ms, longest stall " << figure.stallMs << " ms   " << aim
                      << "\n    processor time: client " << now[0] - before[0] << " ms, local service "
                      << now[1] - before[1] << " ms, shared service " << now[2] - before[2] << " ms" << std::endl;
        };
        const auto memory = [&] {
            std::cout << "peak memory: client " << megabytesText(memoryOf(0).hwmKb) << ", local service "
                      << megabytesText(memoryOf(local.pid()).hwmKb) << ", shared service "
                      << megabytesText(memoryOf(shared.pid()).hwmKb) << std::endl;
        };
        // Before the transfer: what each service holds for the workspace itself.
        memory();
        before = cpu();
        row("first upload", measured(AutomaticWorkspace::copy(localApi, onlineApi, preview, {}), "the first upload"),
            "aim: within 60000 ms");
        memory();

        // As the storage section does after a copy: this computer links to the online business,
        // which keeps every record's first baseline, so the next sync finds what both sides hold.
        const auto destination = settle(onlineApi.call(QStringLiteral("/workspace-transfer/destination")), kSeedLimitMs);
        if (!destination.ok()) throw std::runtime_error("the destination failed: " + destination.message().toStdString());
        Json link = AutomaticWorkspace::copyLinkBody(destination.value->value("workspaceId", Json()), preview,
                                                     *destination.value);
        before = cpu();
        row("link after the copy",
            measured(localApi.call(QStringLiteral("/workspace-transfer/link"), QStringLiteral("PUT"), std::move(link)),
                     "the link"),
            "");

        WorkspaceSync unchanged({}, localApi, onlineApi);
        before = cpu();
        row("later sync, nothing changed", measured(unchanged.run(), "the sync with nothing changed"), "");

        const std::vector<std::string> ids = customers(localApi, 2 * kChanges);
        if (ids.size() < 2 * kChanges) throw std::runtime_error("too few customers to change");
        for (int i = 0; i < kChanges; ++i) {
            edit(localApi, ids[std::size_t(i)], "city", "Tiruppur");
            edit(onlineApi, ids[std::size_t(kChanges + i)], "notes", "Call after Diwali");
        }
        std::cout << "100 customers changed on each side; syncing" << std::endl;
        WorkspaceSync changed({}, localApi, onlineApi);
        std::optional<Json> result;
        auto run = [&]() -> QCoro::Task<void> { result = co_await changed.run(); };
        before = cpu();
        row("sync, 100 changed on each side", measured(run(), "the sync with 100 changes on each side"),
            "aim: within 5000 ms");
        std::cout << "its result " << result.value_or(Json()).dump() << std::endl;
        memory();
        localApi.close();
        onlineApi.close();
        return 0;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const int articles = intOption(argc, argv, "--articles", kArticles);
    const int customerCount = intOption(argc, argv, "--customers", 50000);
    if (intOption(argc, argv, "--one-size", 0)) return measureSize(argc, argv, articles, customerCount);

    // Each size in a child of its own: a process's peak memory only grows.
    QCoreApplication app(argc, argv);
    int code = 0;
    for (const int divisor : {4, 1}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]),
                    {QStringLiteral("--one-size"), QStringLiteral("1"), QStringLiteral("--articles"),
                     QString::number(std::max(1, articles / divisor)), QStringLiteral("--customers"),
                     QString::number(customerCount / divisor)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) code = 1;
    }
    return code;
}
