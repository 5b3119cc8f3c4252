// The interface thread's longest stall while the storage screens show a transfer's progress, both
// stand-ins on loopback and the screens shown offscreen as the settings page shows them: the
// storage section's review, approval and copy of this computer's workspace into the empty shared
// one, then the sync dialog's sign-in and two-way sync after 100 customers changed on each side.
// Each phase prints its longest stall and the progress line on screen when it ended.
//   workspace_dialogs_benchmark [--large] [--articles N] [--customers N]
//   (5,000 articles and 12,500 customers by default; --large: 20,000 and 50,000)
#include "bench_support.h"
#include "kit/kit_forms.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/storage/shared_workspace_section_state.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge.h"
#include "workspace_admin/storage/workspace_merge_state.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace {

using namespace bench;

constexpr auto kOwner = "harish@kesarbagh.example";
constexpr auto kPassword = "owner-pass-2026";
constexpr int kChanges = 100;
constexpr int kAim = 33;
// A copy of the large workspace takes minutes on a loaded machine.
constexpr int kPhaseWaitMs = 30 * 60 * 1000;

Json answer(SalesApi& api, const QString& path, const QString& method, Json body, const char* what)
{
    const auto outcome = settle(api.call(path, method, std::move(body)), kSeedLimitMs);
    if (!outcome.ok()) throw std::runtime_error(std::string(what) + " failed: " + outcome.message().toStdString());
    return outcome.value.value_or(Json());
}

// The progress lines a screen showed, each with the moment it was shown.
class ProgressLog
{
public:
    void shown(const QString& text)
    {
        if (!m_lines.empty() && m_lines.back().text == text) return;
        m_lines.push_back({monotonicNs(), text});
    }
    // The line on screen at `momentNs`, with its number among the phase's lines.
    [[nodiscard]] std::string at(long long momentNs, std::size_t from) const
    {
        std::size_t index = from;
        for (std::size_t i = from; i < m_lines.size() && m_lines[i].ns <= momentNs; ++i) index = i;
        if (index >= m_lines.size()) return "(before its first progress line)";
        return "progress line " + std::to_string(index - from + 1) + " of " + std::to_string(m_lines.size() - from) +
               ", \"" + m_lines[index].text.toStdString() + "\"";
    }
    [[nodiscard]] std::size_t size() const { return m_lines.size(); }

private:
    struct Line
    {
        long long ns;
        QString text;
    };
    std::vector<Line> m_lines;
};

// One phase: starts it, waits until `ended`, prints its time, its longest stall and where that was.
double phase(const char* name, ProgressLog& log, const std::function<void()>& start, const std::function<bool()>& ended)
{
    const std::size_t from = log.size();
    StallWatchdog watchdog;
    QElapsedTimer timer;
    watchdog.start();
    timer.start();
    start();
    spin(ended, name, kPhaseWaitMs);
    const double ms = msSince(timer);
    const double stall = watchdog.stop();
    std::cout << std::left << std::setw(28) << name << std::right << std::fixed << std::setprecision(0) << std::setw(9)
              << ms << " ms, longest stall " << std::setprecision(1) << stall << " ms"
              << (stall > kAim ? "  (above the 33 ms aim)" : "") << ", at " << log.at(watchdog.longestEndedNs(), from)
              // On CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC` stamps its samples.
              << ", ending " << std::setprecision(3) << double(watchdog.longestEndedNs()) / 1e9 << " s" << std::endl;
    return stall;
}

void signInHere(SalesApi& api)
{
    answer(api, QStringLiteral("/auth/login"), QStringLiteral("POST"),
           Json{{"name", ""}, {"email", kOwner}, {"password", kPassword}, {"workspace", ""}}, "this computer's sign-in");
}

// The ids of the first `count` customers of this computer's workspace, page by page.
std::vector<std::string> customers(SalesApi& api, std::size_t count)
{
    std::vector<std::string> ids;
    for (int page = 0; ids.size() < count; ++page) {
        const Json answered = answer(api, QStringLiteral("/customer-directory?page=") + QString::number(page),
                                     QStringLiteral("GET"), nullptr, "the customer list");
        const Json items = answered.is_object() ? answered.value("items", Json::array()) : Json::array();
        if (items.empty()) break;
        for (const Json& row : items)
            if (row.is_object() && row.contains("id") && ids.size() < count) ids.push_back(jsonText(row["id"]));
    }
    return ids;
}

void edit(SalesApi& api, const std::string& id, const char* field, const std::string& value)
{
    const Json current = answer(api, QStringLiteral("/customer-directory/") + qs(id), QStringLiteral("GET"), nullptr,
                                "reading a customer");
    answer(api, QStringLiteral("/leads/") + qs(id), QStringLiteral("PUT"),
           Json{{"updatedAt", current.value("updatedAt", "")}, {field, value}}, "a customer edit");
}

template <typename T>
T* shown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(top); found && found->isVisible()) return found;
    return nullptr;
}

// A review the sync asks for is answered as it is built, keeping the online version of every
// field; the number of fields once it is applied.
int answerReview()
{
    auto* review = shown<WorkspaceConflictReview>();
    if (!review || !review->applyButton()) return 0;
    const auto choices = review->findChildren<Dropdown*>(QStringLiteral("conflict-review-choice"));
    for (Dropdown* choice : choices) {
        QComboBox* combo = choice->comboBox();
        const int keep = combo->findText(QStringLiteral("Keep online"));
        if (combo->currentIndex() == keep) continue;
        combo->setCurrentIndex(keep);
        emit combo->activated(keep);
    }
    if (!review->applyButton()->isEnabled()) return 0;
    review->applyButton()->click();
    return int(choices.size());
}

int measure(int argc, char** argv, int articles, int customerCount)
{
    return runInApplication(argc, argv, [&]() -> int {
        std::cout << "Workspace of " << articles << " articles and " << customerCount << " customers" << std::endl;
        QElapsedTimer seeding;
        seeding.start();
        BenchServicePair pair(articles, customerCount, kOwner, kPassword);
        auto& local = pair.local;
        auto& shared = pair.shared;
        std::cout << "Both stand-ins up after " << qRound(msSince(seeding)) << " ms" << std::endl;
        SalesApi::setOnlineServiceAddress(shared.origin() + QStringLiteral("/nabru"));
        SalesApi here(local.origin());
        signInHere(here);

        // The section as the settings page shows it, in a window of a usual size.
        QWidget window;
        window.resize(1400, 900);
        auto* column = new QVBoxLayout(&window);
        auto* section = new SharedWorkspaceSection(here, [] {}, &window);
        column->addWidget(section);
        column->addStretch(1);
        window.show();
        SharedWorkspaceSectionState& storage = section->state();
        ProgressLog log;
        QObject::connect(&storage, &SharedWorkspaceSectionState::changed, &window,
                         [&] { log.shown(storage.status()); });
        section->findChild<InputField*>(QStringLiteral("workspace-storage-email"))->setText(QString::fromLatin1(kOwner));
        section->findChild<InputField*>(QStringLiteral("workspace-storage-password"))
            ->setText(QString::fromLatin1(kPassword));
        const auto failed = [](const std::optional<QString>& error, const char* what) {
            if (error) throw std::runtime_error(std::string(what) + " failed: " + error->toStdString());
        };

        std::cout << "\nStorage section" << std::endl;
        double worst = phase("review", log, [&] {
            section->findChild<QPushButton*>(QStringLiteral("workspace-storage-inspect"))->click();
        }, [&] { return !storage.busy() && (storage.preview() || storage.error()); });
        failed(storage.error(), "the review");
        worst = std::max(worst, phase("approve and copy", log, [&] {
            section->findChild<QPushButton*>(QStringLiteral("workspace-storage-approve"))->click();
        }, [&] { return !storage.busy() && (storage.copied() || storage.error()); }));
        failed(storage.error(), "the copy");

        // 100 customers changed on each side, none of them on both.
        SalesApi online(SalesApi::onlineServiceAddress());
        answer(online, QStringLiteral("/auth/corvelo"), QStringLiteral("POST"),
               Json{{"email", kOwner}, {"password", kPassword}}, "the online sign-in");
        const std::vector<std::string> ids = customers(here, 2 * kChanges);
        if (ids.size() < 2 * kChanges) throw std::runtime_error("too few customers to change");
        for (int i = 0; i < kChanges; ++i) {
            edit(here, ids[std::size_t(i)], "city", "Tiruppur");
            edit(online, ids[std::size_t(kChanges + i)], "notes", "Call after Diwali");
        }

        std::cout << "\nSync dialog, " << kChanges << " customers changed on each side" << std::endl;
        auto result = track(openWorkspaceMerge(&window, borrowedClient(here), false));
        spin([] { return shown<WorkspaceMerge>() != nullptr; }, "the sync dialog");
        WorkspaceMerge* merge = shown<WorkspaceMerge>();
        WorkspaceMergeState& sync = merge->state();
        QObject::connect(&sync, &WorkspaceMergeState::changed, merge, [&] { log.shown(sync.message()); });
        merge->emailField()->setText(QString::fromLatin1(kOwner));
        merge->passwordField()->setText(QString::fromLatin1(kPassword));
        int reviewed = 0;
        worst = std::max(worst, phase("sign-in and sync", log, [&] { merge->syncButton()->click(); }, [&] {
            reviewed += answerReview();
            return !sync.busy() && (sync.done() || sync.error());
        }));
        failed(sync.error(), "the sync");
        if (reviewed > 0) std::cout << "it asked about " << reviewed << " conflicting fields" << std::endl;
        std::cout << "its report: " << sync.message().toStdString() << std::endl;
        merge->textAction()->click();
        spin([&] { return result->done; }, "the sync dialog to close");

        std::cout << "\nLongest stall of all phases " << std::fixed << std::setprecision(1) << worst
                  << " ms   aim: at most " << kAim << " ms" << std::endl;
        online.close();
        here.close();
        return 0;
    });
}

bool flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == name) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool large = flag(argc, argv, "--large");
    const int articles = intOption(argc, argv, "--articles", large ? kArticles : kArticles / 4);
    const int customerCount = intOption(argc, argv, "--customers", large ? 50000 : 12500);
    return measure(argc, argv, articles, customerCount);
}
