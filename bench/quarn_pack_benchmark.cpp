// How the customisation studio handles a pack of 1,000 entries: the pack checked (peek) and
// installed through the studio's own state while its page is shown, with the longest time the
// interface thread was busy meanwhile, and the page drawn again over the installed entries.
// Prints one table.
#include "access/sha256.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "customisation/pack_signature.h"
#include "customisation/quarn_studio.h"
#include "customisation/quarn_studio_state.h"
#include "kit/theme.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "bench_support.h"

#include <QElapsedTimer>
#include <QTabBar>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

// The three counts add up to the 1,000 entries that the table's heading prints (400 + 300 + 300).
constexpr int kFields = 400;
constexpr int kMacros = 300;
constexpr int kRules = 300;
constexpr int kRepeats = 3;

// Only the name carries the round: the packId, the version and the entries stay the same, so each
// round signs different bytes for the same pack. The result is base64 text, the form that both
// `peek` and `install` hand on.
std::string packOf(const PackKeyPair& key, int round)
{
    Json fields = Json::array(), macros = Json::array(), rules = Json::array();
    const char* targets[] = {"customer", "article", "quotation", "order_form"};
    // The targets repeat every four entries, so each of them gets 100 of the 400 fields; entry 6,
    // for example, goes to "quotation" (6 % 4 = 2).
    for (int i = 0; i < kFields; ++i)
        fields.push_back({{"key", "bench_field_" + std::to_string(i)}, {"label", "Bench field " + std::to_string(i)},
                          {"target", targets[i % 4]}, {"type", "text"}, {"sortOrder", i % 10000}});
    for (int i = 0; i < kMacros; ++i)
        macros.push_back({{"key", "BENCH" + std::to_string(i)}, {"label", "Bench macro " + std::to_string(i)},
                          {"scope", "Follow-up"}, {"template", "Dear {{contact}}, reminder number " + std::to_string(i) + "."}});
    for (int i = 0; i < kRules; ++i)
        rules.push_back({{"key", "bench_rule_" + std::to_string(i)}, {"name", "Bench rule " + std::to_string(i)},
                         {"trigger", "row_style"},
                         {"condition", {{"target", "article"}, {"field", "sku"}, {"equals", "BENCH-" + std::to_string(i)}}},
                         {"action", {{"flagLabel", "Bench"}, {"badgeColor", "#1F5F8B"}}}});
    const Json manifest{{"packId", "bench.pack"}, {"name", "Bench pack " + std::to_string(round)}, {"version", "1.0.0"},
                        {"publisher", "Bench"}, {"customFields", fields}, {"macros", macros}, {"rules", rules}};
    return base64Of(signedPack(manifest.dump(), key.privateKey));
}

// The pack is taken by value here and in `install`: the copy lives in the coroutine's frame across
// the co_await, where a reference would hang on the caller's object. The state is a plain pointer
// and has to outlive the task.
QCoro::Task<void> peek(QuarnStudioState* state, QString pack)
{
    const auto description = co_await state->peekPack(pack, QStringLiteral("bench.nqpk"));
    if (!description || !description->verified) throw std::runtime_error("the pack was not verified");
}

QCoro::Task<void> install(QuarnStudioState* state, QString pack)
{
    Json body = Json::object();
    body["dataBase64"] = us(pack);
    const bool installed = co_await state->mutate(QStringLiteral("/quarn/packs/install"), QStringLiteral("POST"),
                                                  std::move(body), QString());
    // A refused install shows as a false result, and its reason is read from the state's own error
    // text. Throwing keeps the time of a refused install out of the figures.
    if (!installed) throw std::runtime_error("the install was refused: " + state->error().toStdString());
}

// The widths 40, 10, 10 and 12 match the heading that `measure` prints, so the two change
// together. Of the stalls only the largest is shown, not the median.
void row(const char* name, const Spread& total, const Spread& stall)
{
    std::cout << std::left << std::setw(40) << name << std::right << std::fixed << std::setprecision(1) << std::setw(10)
              << total.median << std::setw(10) << total.max << std::setw(12) << stall.max << "\n";
}

void measure(SalesApi& api, const PackKeyPair& key)
{
    // Declared before the studio, so it is destroyed after it: the studio's section context is
    // made from this workspace.
    WorkspaceState workspace(api, call(api, QStringLiteral("/bootstrap?mode=workspace")), WorkspaceState::Hooks{});
    QuarnStudio studio(sectionContextFor(workspace, SectionId{11}));
    studio.resize(1400, 900);
    studio.show();
    // Without this wait the studio's own first load would run into the first round's peek and be
    // counted there.
    spin([&] { return !studio.state().loading(); }, "the studio's first load");

    std::vector<double> peekMs, peekStall, installMs, installStall, redrawMs, redrawStall;
    for (int round = 0; round < kRepeats; ++round) {
        // Built and signed before any timer starts, so making the pack is in no figure.
        const QString pack = QString::fromStdString(packOf(key, round));
        const auto peeked = timed(peek(&studio.state(), pack), "peek");
        peekMs.push_back(peeked.ms);
        peekStall.push_back(peeked.stallMs);
        const auto installed = timed(install(&studio.state(), pack), "install");
        installMs.push_back(installed.ms);
        installStall.push_back(installed.stallMs);
        // A tab of the pack's entries, all of its cards built, a few at a time.
        const int tab = 1 + round % 3;
        bool built = false;
        // Connected before the tab is chosen, so a signal sent from within setCurrentIndex is
        // caught too. Rounds 0, 1 and 2 wait for tabs 1, 2 and 3, and a signal for another tab
        // does not end the wait. The lambda refers to locals of this round, hence the disconnect
        // at its end.
        const auto connection = QObject::connect(&studio, &QuarnStudio::tabBuilt, [&](int done) { built = built || done == tab; });
        StallWatchdog watchdog;
        QElapsedTimer timer;
        watchdog.start();
        timer.start();
        studio.tabs()->setCurrentIndex(tab);
        spin([&] { return built; }, "the tab's cards");
        redrawMs.push_back(msSince(timer));
        redrawStall.push_back(watchdog.stop());
        QObject::disconnect(connection);
    }
    std::cout << "\nQuarn pack of " << kFields + kMacros + kRules << " entries (" << kRepeats << " rounds)\n";
    std::cout << std::left << std::setw(40) << "step" << std::right << std::setw(10) << "median" << std::setw(10) << "max"
              << std::setw(12) << "ui stall" << "   (ms)\n";
    row("peek (check the signature)", spread(peekMs), spread(peekStall));
    row("install and show the new state", spread(installMs), spread(installStall));
    row("a tab of the pack's entries, every card", spread(redrawMs), spread(redrawStall));
    workspace.end();
}

}  // namespace

int main(int argc, char** argv)
{
    const auto key = newPackKeyPair();
    // The packs are signed with the private half of this same pair. A key from another pair here
    // would make `peek` throw, as it insists on a verified pack.
    const QStringList trust{QStringLiteral("--quarn-trusted-key"), QString::fromStdString(toHex(std::string_view(key.publicKey)))};
    return runBenchmark(argc, argv, [&key](SalesApi& api, const QString&) { measure(api, key); }, 0, trust);
}
