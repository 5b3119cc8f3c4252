// How an order form behaves at a wholesaler's scale, against a 20,000-article workspace: a
// scanned code until its line is on the form (the stand-in's answer and the client's part), a
// quantity edited on a 300-line form until the totals and the card are drawn again, and the
// size by colour matrix of a 12-size by 10-colour article opened and applied. Prints one table.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_composer_state.h"
#include "orders/variant_picker/order_variant_matrix.h"
#include "support/await_task.h"
#include "bench_support.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

constexpr int kScans = 20;
constexpr int kEdits = 20;
constexpr int kMatrixRepeats = 5;
constexpr int kFormLines = 300;
// The most articles asked for in one lookup; `articlesFrom` pages through the catalogue in steps
// of this size.
constexpr int kLookupPage = 50;

// Articles from the far end of the catalogue, where a scan that reads every article pays most.
std::vector<Json> articlesFrom(SalesApi& api, int offset, int count)
{
    // Collects up to `count` articles: 300 take six requests of 50, and 20 take a single request
    // of 20. An empty or malformed page ends the loop early, so callers may get fewer than they
    // asked for.
    std::vector<Json> out;
    while (int(out.size()) < count) {
        const int limit = std::min(kLookupPage, count - int(out.size()));
        const Json page = call(api, QStringLiteral("/order-forms/lookup?q=&limit=%1&offset=%2").arg(limit).arg(offset));
        // Both branches yield a value, so `items` is bound to a temporary that lives until the end
        // of this pass.
        const Json& items = page.contains("items") ? page["items"] : Json::array();
        if (!items.is_array() || items.empty()) break;
        for (const Json& item : items) out.push_back(item);
        // Advances by what was received, not by the limit, so a page shorter than requested leaves
        // no gap.
        offset += int(items.size());
    }
    return out;
}

OrderComposerSetup ownerSetup(SalesApi& api)
{
    OrderComposerSetup setup;
    setup.api = &api;
    setup.isOwner = true;
    return setup;
}

// The picker answers at once with one line of the article, so only the scan's own work counts.
OrderAddingDialogs instantPicker()
{
    OrderAddingDialogs dialogs;
    // The arguments are taken by value and nothing is captured, so the coroutine owns all it uses
    // even if it outlives the call. `in_place` makes an engaged, empty list, which is different
    // from an empty optional.
    dialogs.variantPicker = [](QWidget*, OrderVariantPickerArgs args) -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
        std::optional<std::vector<OrderLineDraft>> lines(std::in_place);
        lines->push_back(OrderLineDraft::fromProduct(args.article, args.entryMode, args.rateSource));
        co_return lines;
    };
    return dialogs;
}

void row(const char* name, const Spread& spread, const char* note)
{
    std::cout << std::left << std::setw(44) << name << std::right << std::setw(10) << std::fixed << std::setprecision(1)
              << spread.median << std::setw(10) << spread.max << "   " << note << "\n";
}

// Times each barcode twice: first as a bare HTTP request, then through the composer state, which
// does its own lookup and adds the line. The second figure therefore includes a request of its own
// and is not the first plus client work.
void scans(SalesApi& api, const QString& origin)
{
    // A single article is requested just to learn the total.
    const Json first = call(api, QStringLiteral("/order-forms/lookup?q=&limit=1"));
    // Without an integer total this falls back to 0, and the offset is then clamped to 0, so the
    // scans start at the front. With 20,000 articles the offset is 19,980.
    const int listed = first.contains("total") && first["total"].is_number_integer() ? first["total"].get<int>() : 0;
    const auto articles = articlesFrom(api, std::max(0, listed - kScans), kScans);
    if (articles.empty()) throw std::runtime_error("no articles to scan");
    std::vector<double> answered, total;
    httplib::Client client(origin.toStdString());
    // The bare client has no session of its own and borrows the cookie from the API, which must
    // already be signed in because the cookie is dereferenced unchecked.
    const httplib::Headers headers{{"Cookie", api.sessionCookie()->toStdString()}, {"Accept-Encoding", "gzip, deflate"}};
    for (const Json& article : articles) {
        const QString code = QString::fromStdString(article.value("barcode", std::string()));
        // Articles without a barcode are skipped before either timer starts, so both sample lists
        // stay the same length.
        if (code.isEmpty()) continue;
        // Encoding keeps characters such as "&" or "+" in a code from being read as query syntax.
        const std::string path = "/api/order-forms/lookup?barcode=" + QUrl::toPercentEncoding(code).toStdString() + "&limit=8";
        QElapsedTimer service;
        service.start();
        const auto answer = client.Get(path, headers);
        if (!answer || answer->status != 200)
            throw std::runtime_error("the barcode lookup failed: " + (answer ? std::to_string(answer->status) + " " + answer->body
                                                                          : std::string("no answer")));
        answered.push_back(msSince(service));

        // A new state for each code starts with a form of its own. That is why exactly one line is
        // expected below, and why no scan is merged into the lines of an earlier one.
        OrderComposerState state(ownerSetup(api));
        state.setAddingDialogs(instantPicker());
        QElapsedTimer scan;
        scan.start();
        // Runs the event loop until the lookup ends or the wait runs out; `done` tells the two
        // apart.
        const auto outcome = settle(state.lookupAndAddBarcode(code), kWaitMs);
        if (!outcome.done || state.form().lines.size() != 1) throw std::runtime_error("a scanned code gave no line");
        total.push_back(msSince(scan));
    }
    row("scan: the stand-in's answer", spread(answered), "GET /order-forms/lookup?barcode=, 20,000 articles");
    row("scan: code to line on the form", spread(total), "the client's request, answer and merge");
}

// Fills a visible composer with 300 lines, draws it once untimed, then times single edits through
// to the rendered frame.
void edits(SalesApi& api)
{
    QWidget window;
    window.resize(1400, 900);
    auto* composer = new OrderComposer(ownerSetup(api), orderComposerWiring(), &window);
    composer->resize(window.size());
    window.show();
    OrderComposerState& state = composer->state();
    // The composer may still be busy with its own start, so the lines are merged only once it is
    // idle.
    spin([&] { return !state.busy(); }, "the composer to start");

    std::vector<OrderLineDraft> lines;
    for (const Json& article : articlesFrom(api, 0, kFormLines))
        lines.push_back(OrderLineDraft::fromProduct(article, QStringLiteral("pack"), QStringLiteral("catalogue")));
    state.mergeLinesIntoOrder(lines);
    // Waits for exactly 300 lines, so the articles must give that many separate lines. The edits
    // below rely on this count for their indexes.
    spin([&] { return int(state.form().lines.size()) == kFormLines; }, "300 lines on the form");
    (void)composer->grab();

    std::vector<double> samples;
    for (int i = 0; i < kEdits; ++i) {
        const QString lineId = state.form().lines.at(std::size_t(i * 13 % kFormLines)).lineId;
        QElapsedTimer timer;
        timer.start();
        state.editLine(lineId, OrderComposerState::LineField::Boxes, QString::number(2 + i));
        // Work the edit has queued runs here, inside the timed span, before the frame is grabbed.
        QCoreApplication::processEvents();
        (void)composer->grab();
        samples.push_back(msSince(timer));
    }
    row("300-line form: one quantity edited", spread(samples), "edit, totals and card redrawn, frame drawn");
}

// Opens the matrix on an article built in code and drives it through its buttons, found by object
// name. Renaming either button breaks this benchmark.
void matrix()
{
    Json article = {{"id", "bench-matrix"}, {"sku", "LS-12x10"}, {"name", "Linen shirt"}, {"unit", "pcs"},
                    {"pricePaise", 64900}, {"piecesPerBox", 6}};
    // Twelve sizes by ten colours give the 120 pairs that the check at the end of each round
    // expects.
    Json sizes = Json::array(), colors = Json::array();
    for (const char* size : {"XS", "S", "M", "L", "XL", "XXL", "3XL", "4XL", "5XL", "6XL", "7XL", "8XL"}) sizes.push_back(size);
    for (const char* color : {"Red", "Blue", "Olive", "Rust", "Sky", "Black", "White", "Mustard", "Maroon", "Teal"})
        colors.push_back(color);
    article["sizes"] = sizes;
    article["colors"] = colors;

    QWidget window;
    window.resize(1400, 900);
    window.show();
    std::vector<double> opened, applied;
    for (int i = 0; i < kMatrixRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto answer = track(showOrderVariantMatrixDialog(&window, {.article = article, .entryMode = QStringLiteral("pack")}));
        QAbstractButton* selectAll = nullptr;
        // The button is looked up again on each poll, as it may not exist yet; testing visibility
        // as well keeps a hidden one from ending the wait.
        spin([&] {
            selectAll = window.findChild<QAbstractButton*>(QStringLiteral("matrix-select-all"));
            return selectAll && selectAll->isVisible();
        }, "the matrix to open");
        (void)window.grab();
        opened.push_back(msSince(timer));
        // Selecting all the cells falls between the two timed spans: the opening sample is already
        // stored, and the timer restarts only just before the apply click.
        selectAll->click();
        auto* apply = window.findChild<QAbstractButton*>(QStringLiteral("matrix-apply"));
        if (!apply || !apply->isEnabled()) throw std::runtime_error("the matrix cannot be applied");
        timer.restart();
        apply->click();
        spin([&] { return answer->done; }, "the matrix's answer");
        applied.push_back(msSince(timer));
        // There are two layers to unwrap: the task may hold no result, and the result may itself
        // be an empty optional. Both are tested before the size is read.
        if (!answer->value || !*answer->value || (*answer->value)->size() != 120)
            throw std::runtime_error("the matrix did not answer 120 lines");
    }
    row("matrix 12 x 10: open", spread(opened), "until drawn with every cell");
    row("matrix 12 x 10: apply all 120 pairs", spread(applied), "until the lines are answered");
}

}  // namespace

// The scans need the origin for their bare HTTP client and the edits only the API. The matrix
// takes neither, since its article is local.
int main(int argc, char** argv)
{
    return runBenchmark(argc, argv, [](SalesApi& api, const QString& origin) {
        std::cout << std::left << std::setw(44) << "order forms, offscreen" << std::right << std::setw(10) << "median"
                  << std::setw(10) << "max" << "   ms\n";
        scans(api, origin);
        edits(api);
        matrix();
    });
}
