// The customer directory at a wholesaler's scale: a workspace of 50,000 customers, and the
// stand-in's answer time for the directory pages the desktop asks for (filtered, sorted, searched,
// the follow-ups, a late page), warm, for the owner and for a teammate whose visibility is
// filtered too, the first page after start, and the first page after a customer was changed.
// Prints one table with the aims beside the figures.
//
//   customer_benchmark [customers]   the workspace size (50000 when none is given)
#include "bench_http.h"
#include "bench_support.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

constexpr int kCustomers = 50000;
constexpr int kRepeats = 20;
constexpr int kWrites = 5;
constexpr double kWarmAimMs = 100;
constexpr double kAfterWriteAimMs = 200;
// The first page waits for the customers to be read and their sort keys worked out.
constexpr double kFirstAimMs = 1000;
constexpr auto kStaffPassword = "Bench-staff-2026";

struct Case
{
    const char* name;
    const char* query;
};

// As the directory sends them: every key in its order, the empty search written alone.
const std::vector<Case> kCases{
    {"first page, name A-Z", "q&sort=name_asc&stage=All&page=0"},
    {"stage + city, value high-low", "q&sort=value_desc&stage=Qualified&city=Surat&page=0"},
    {"search, contact A-Z", "q=shah&sort=contact_asc&stage=All&page=0"},
    {"phone search", "q=98+123&sort=name_asc&stage=All&page=0"},
    {"retailers dealing in women, city A-Z", "q&sort=city_asc&stage=All&businessType=retailer&segment=women&page=2"},
    {"brand + source + Tally group", "q&sort=name_desc&stage=All&brand=kurtis&source=Tally&tallyGroup=Debtors+-+Gujarat&page=0"},
    {"follow-ups due, soonest first", "q&sort=followup_asc&stage=All&followup=Due&page=0"},
    {"added by a teammate", "q&sort=name_asc&stage=All&addedBy=user-staff&page=1"},
    {"page 400, value low-high", "q&sort=value_asc&stage=All&page=400"},
};

class Caller
{
public:
    Caller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        m_client.set_read_timeout(600, 0);
        // The query is sent as the directory encodes it ("+" for a blank), not encoded again.
        m_client.set_url_encode(false);
    }

    // Milliseconds, and the answer parsed.
    std::pair<double, Json> send(const std::string& method, const std::string& path, const Json& body = nullptr)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}, {"Accept-Encoding", "gzip, deflate"}};
        QElapsedTimer timer;
        timer.start();
        const auto answer = method == "GET" ? m_client.Get("/api" + path, headers)
                                            : m_client.Put("/api" + path, headers, body.dump(), "application/json");
        const double ms = msSince(timer);
        if (!answer || answer->status != 200)
            throw std::runtime_error(method + " " + path + " failed: " +
                                     (answer ? std::to_string(answer->status) + " " + answer->body : std::string("no answer")));
        return {ms, Json::parse(answer->body)};
    }

private:
    httplib::Client m_client;
    std::string m_cookie;
};

std::string signIn(const QString& origin, const Json& body, const std::string& path)
{
    httplib::Client client(origin.toStdString());
    return cookieOf(client.Post("/api" + path, body.dump(), "application/json"));
}

void row(const std::string& name, const Spread& s, long long total, double aim)
{
    std::cout << std::left << std::setw(46) << name << std::right << std::setw(9) << std::fixed << std::setprecision(1)
              << s.median << std::setw(9) << s.max << std::setw(9) << total << "   " << (s.median <= aim ? "ok" : "OVER")
              << " (aim " << aim << " ms)\n";
}

void measure(Caller& caller, const char* who)
{
    for (const auto& c : kCases) {
        std::vector<double> samples;
        long long total = 0;
        for (int i = 0; i < kRepeats; ++i) {
            const auto [ms, answer] = caller.send("GET", std::string("/customer-directory?") + c.query);
            samples.push_back(ms);
            total = answer["total"].get<long long>();
        }
        row(std::string(who) + ": " + c.name, spread(samples), total, kWarmAimMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int customers = argc > 1 ? std::max(1, std::atoi(argv[1])) : kCustomers;
    QTemporaryDir dataRoot;
    std::cout << "Seeding a workspace of " << customers << " customers..." << std::endl;
    QElapsedTimer seeding;
    seeding.start();
    BenchService::Options options;
    options.articles = 2000;
    options.extraArgs = {QStringLiteral("--customers"), QString::number(customers),
                         QStringLiteral("--staff-password"), QString::fromLatin1(kStaffPassword)};
    BenchService service(dataRoot.path(), options);
    if (service.origin().isEmpty()) {
        std::cerr << "the stand-in did not start" << std::endl;
        return 1;
    }
    std::cout << "Stand-in up after " << qRound(msSince(seeding)) << " ms" << std::endl;
    try {
        Caller owner(service.origin(), signIn(service.origin(), Json::object(), "/auth/demo"));
        Caller staff(service.origin(),
                     signIn(service.origin(),
                            Json{{"name", ""}, {"email", "farhan"}, {"password", kStaffPassword}, {"workspace", ""}},
                            "/auth/login"));
        std::cout << std::left << std::setw(46) << "GET /customer-directory" << std::right << std::setw(9) << "median"
                  << std::setw(9) << "max" << std::setw(9) << "total" << "\n";
        const auto [firstMs, first] = owner.send("GET", std::string("/customer-directory?") + kCases[0].query);
        row("first page after start", Spread{firstMs, firstMs}, first["total"].get<long long>(), kFirstAimMs);
        measure(owner, "owner");
        measure(staff, "teammate");

        // A write makes a new state of the customers: the next page works it out again.
        std::vector<double> after;
        for (int i = 0; i < kWrites; ++i) {
            const auto id = first["items"][std::size_t(i)]["id"].get<std::string>();
            const auto record = owner.send("GET", "/customer-directory/" + id).second;
            owner.send("PUT", "/leads/" + id, Json{{"notes", "bench " + std::to_string(i)}, {"updatedAt", record["updatedAt"]}});
            after.push_back(owner.send("GET", std::string("/customer-directory?") + kCases[1].query).first);
        }
        row("owner: filtered page after a write", spread(after), first["total"].get<long long>(), kAfterWriteAimMs);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    return 0;
}
