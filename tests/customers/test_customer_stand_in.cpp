// The customer directory and the bulk edit as the client runs them against the real stand-in:
// every filter and sort the directory sends answers what it names, and a bulk edit goes out with
// the freshest copies' versions, changes what was ticked, and a stale copy gets the conflict text
// with nothing changed; on the screen, a selection over two pages can be edited again.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_bulk_edit_state.h"
#include "customers/customer_bulk_editor.h"
#include "customers/customer_directory_state.h"
#include "customers/customer_directory_view.h"
#include "customers/customer_profile.h"
#include "customers/customer_sort.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Compared in full with the error of a refused save, so a change in the wording has to be made
// here as well.
constexpr auto kStaleSelected = "One of the selected customers was changed by someone else since you opened it. Open "
                                "it again to see the changes, then repeat your edit.";

QStringList idsOf(const std::vector<Json>& rows)
{
    QStringList ids;
    for (const Json& row : rows) ids << idOf(row);
    return ids;
}

// A missing key or a value that is not an array gives an empty list, and entries that are not
// strings are passed over: ["a", 5, "b"] gives a and b. Callers can therefore use contains()
// without checking the row first.
QStringList texts(const Json& row, const char* key)
{
    QStringList out;
    if (const auto it = row.find(key); it != row.end() && it->is_array())
        for (const Json& entry : *it)
            if (entry.is_string()) out << QString::fromStdString(entry.get<std::string>());
    return out;
}

// Gives an empty text when the facet is missing, empty or does not start with a string. The filter
// test checks for that before it uses the value.
QString firstFacet(const CustomerDirectoryViewState& state, const char* key)
{
    // One arm of the conditional is a temporary, so the result is a value of its own, and the
    // reference keeps it alive to the end of the function.
    const Json& list = state.facets().contains(key) ? state.facets().at(key) : Json();
    return list.is_array() && !list.empty() && list.front().is_string()
               ? QString::fromStdString(list.front().get<std::string>())
               : QString();
}

// Loads page 0 with what `change` set and waits for the answer.
bool reload(CustomerDirectoryViewState& state, const std::function<void(CustomerDirectoryFilters&)>& change)
{
    change(state.filters());
    // A finished task is not enough: a load can end with an error text on the state, so that and
    // the loading flag are checked as well.
    return settle(state.load(true)).ok() && !state.loading() && !state.error();
}

}  // namespace

// The slots share one signed-in demo and so work on the same service. They run in the order they
// are declared, and a test should not count on records that an earlier one has edited.
class TestCustomerStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;

private slots:
    void initTestCase()
    {
        m_demo = std::make_unique<SignedInDemo>();
        // When this fails Qt Test skips the test slots, so each of them may use m_demo without
        // checking it.
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }

    void cleanupTestCase() { m_demo.reset(); }

    // Each filter with a value the answer's own facets offer: some rows, every one of them matching.
    void everyFilterAnswersWhatItNames()
    {
        CustomerDirectoryParameters parameters;
        parameters.api = &m_demo->api();
        parameters.isOwner = true;
        CustomerDirectoryViewState state(parameters);
        state.open();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        // The unfiltered count is the yardstick: each filter has to give fewer customers than
        // this, and clearing it has to bring the count back.
        const qint64 everyone = state.total();
        QVERIFY(everyone > 0);

        // Each case writes its value into the filters with set and judges the returned rows with
        // fits, so the check reads the rows themselves and does not lean on the service's own
        // matching.
        struct Case
        {
            const char* name;
            QString value;
            std::function<void(CustomerDirectoryFilters&, const QString&)> set;
            std::function<bool(const Json&, const QString&)> fits;
        };
        // Without staff this stays empty, and the addedBy case then fails by name at the check for
        // an empty value instead of reading the front of an empty list.
        const QString staff = state.staffOptions().empty() ? QString() : idOf(state.staffOptions().front());
        // The facet values are read once, from the unfiltered answer, before the loop starts to
        // replace the state's contents.
        const std::vector<Case> cases = {
            {"city", firstFacet(state, "cities"), [](auto& f, const QString& v) { f.city = v; },
             [](const Json& row, const QString& v) { return textAt(row, "city").trimmed().compare(v, Qt::CaseInsensitive) == 0; }},
            {"segment", firstFacet(state, "segments"), [](auto& f, const QString& v) { f.segment = v; },
             [](const Json& row, const QString& v) { return texts(row, "categoryIds").contains(v); }},
            {"brand", firstFacet(state, "brands"), [](auto& f, const QString& v) { f.brand = v; },
             [](const Json& row, const QString& v) { return texts(row, "preferredBrands").contains(v, Qt::CaseInsensitive); }},
            {"source", firstFacet(state, "sources"), [](auto& f, const QString& v) { f.source = v; },
             [](const Json& row, const QString& v) { return textAt(row, "source") == v; }},
            {"businessType", QStringLiteral("wholesaler"), [](auto& f, const QString& v) { f.businessType = v; },
             [](const Json& row, const QString&) {
                 // A customer who is both retailer and wholesaler belongs under the wholesaler
                 // filter too, so two stored values fit.
                 const QString type = textAt(row, "businessType");
                 return type == QLatin1String("wholesaler") || type == QLatin1String("both");
             }},
            {"addedBy", staff, [](auto& f, const QString& v) { f.addedBy = v; },
             [](const Json& row, const QString& v) { return textAt(row, "addedBy") == v; }},
            {"stage", QStringLiteral("Negotiation"), [](auto& f, const QString& v) { f.stage = v; },
             [](const Json& row, const QString& v) { return textAt(row, "stage") == v; }},
        };
        for (const Case& c : cases) {
            QVERIFY2(!c.value.isEmpty(), c.name);
            QVERIFY2(reload(state, [&](CustomerDirectoryFilters& f) { c.set(f, c.value); }), c.name);
            // Both bounds matter. A filter that was ignored would return everyone, and one that
            // matched nothing would pass the row check below with no rows to look at.
            QVERIFY2(state.total() > 0 && state.total() < everyone, c.name);
            for (const Json& row : state.items()) QVERIFY2(c.fits(row, c.value), c.name);
            // Clearing starts a load of its own and hands no task back here, so its end is awaited
            // by polling.
            state.clearFilters();
            QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
            QCOMPARE(state.total(), everyone);
        }

        // The search finds a customer by its name.
        const Json someone = state.items().back();
        // Counted before the text is set. Right after typing the load may not have begun, and "not
        // loading" alone would be true at once with the old rows still in place.
        const int loads = state.finishedLoads();
        state.setSearchText(textAt(someone, "company"));
        QTRY_VERIFY_WITH_TIMEOUT(state.finishedLoads() > loads && !state.searchPending() && !state.loading(), kPatienceMs);
        // Other customers may match the same words, so the test asks only that this one is among
        // the rows.
        QVERIFY(idsOf(state.items()).contains(idOf(someone)));
        state.clearSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);

        // Every sort the picker offers orders the page as the client would order it.
        for (const char* sort : {"name_asc", "name_desc", "contact_asc", "city_asc", "value_desc", "value_asc",
                                 "followup_asc"}) {
            QVERIFY2(reload(state, [&](CustomerDirectoryFilters& f) { f.sort = QString::fromLatin1(sort); }), sort);
            // The page is sorted again by the client's own comparison and must not move. This
            // fixes the order within the first page, where service and client have to agree on
            // blanks and ties too.
            QCOMPARE(idsOf(state.items()), idsOf(sortedCustomers(state.items(), QString::fromLatin1(sort))));
        }
        state.close();
    }

    // The follow-up windows against the service's today.
    void followUpWindows()
    {
        CustomerDirectoryParameters parameters;
        parameters.api = &m_demo->api();
        parameters.followUpMode = true;
        CustomerDirectoryViewState state(parameters);
        state.open();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // Taken from the service rather than the clock, so the windows hold the same customers on
        // whatever day the test runs.
        const QString today = QString::fromLatin1(StandInService::kToday);
        // Dates written year first compare correctly as text: "2026-05-01" is less than
        // "2026-12-01". An empty text is less than any date, so Due has to rule it out by name,
        // while Upcoming excludes it anyway.
        const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> windows = {
            {"Due", [&](const QString& date) { return !date.isEmpty() && date <= today; }},
            {"Upcoming", [&](const QString& date) { return date > today; }},
            {"Unscheduled", [](const QString& date) { return date.isEmpty(); }},
        };
        for (const auto& [window, fits] : windows) {
            QVERIFY2(reload(state, [&](CustomerDirectoryFilters& f) { f.followup = QString::fromLatin1(window); }), window);
            QVERIFY2(state.total() > 0, window);
            for (const Json& row : state.items()) {
                QVERIFY2(fits(textAt(row, "followUp").trimmed()), window);
                // Closed customers stay out of each window, even one whose follow-up date would
                // fit.
                QVERIFY(textAt(row, "stage") != QLatin1String("Won") && textAt(row, "stage") != QLatin1String("Lost"));
            }
        }
        state.close();
    }

    // Through the directory: the ticked rows' freshest copies go to the bulk edit, the service
    // changes them and the list shows it; an edit from copies read before is refused whole.
    void bulkEditWithVersions()
    {
        CustomerDirectoryParameters parameters;
        parameters.api = &m_demo->api();
        parameters.selectable = true;
        parameters.isOwner = true;
        CustomerDirectoryViewState state(parameters);
        // Filled in by the callback below and read after the edit has ended, to show what the
        // directory handed over and whether staff were offered.
        std::vector<Json> handed;
        int staffOffered = -1;
        QString sharedWith;
        // Only the third callback, the bulk edit, is given. It plays the dialog's part with the
        // real edit state, so the path from the ticked rows to the service and back runs without a
        // widget.
        state.setDialogs({nullptr, nullptr,
                          [&](std::vector<Json> records) -> QCoro::Task<std::optional<std::vector<Json>>> {
                              // Copied before the next statement moves the records into the edit.
                              handed = records;
                              CustomerBulkEditDialogState edit(m_demo->api(), std::move(records), true);
                              // The staff list comes with the options, so it can be read only
                              // after this has finished.
                              co_await edit.loadOptions();
                              staffOffered = int(edit.staff().size());
                              // Ticking a row and giving it a value are two separate steps; the
                              // value alone does not tick it.
                              edit.toggle(BulkRow::interest, true);
                              edit.interest = QStringLiteral("Bulk cotton kurtas");
                              if (!edit.staff().empty()) {
                                  sharedWith = edit.staff().front().first;
                                  edit.toggle(BulkRow::sharedWithUserIds, true);
                                  edit.staffChosen = {sharedWith};
                              }
                              // A save that was refused hands back no records, which the directory
                              // can tell apart from a list of saved customers.
                              if (!co_await edit.save()) co_return std::nullopt;
                              co_return edit.savedCustomers();
                          },
                          nullptr});
        state.open();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY(state.items().size() >= 2);
        // Copies with the updatedAt they had when read. They serve twice: as the old state to
        // compare with, and as the stale records of the second edit.
        const std::vector<Json> before{state.items()[0], state.items()[1]};
        for (const Json& row : before) state.setSelected(idOf(row), row, true);

        QVERIFY(settle(state.bulkEdit()).ok());
        QCOMPARE(idsOf(handed), idsOf(before));
        QVERIFY(staffOffered > 0); // the team answer gives the sharing row its staff
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        for (const Json& old : before) {
            // Asked from the service again, so the result does not depend on what the directory's
            // own list shows.
            const auto fresh = settle(m_demo->api().call(QStringLiteral("/customer-directory/") + idOf(old)));
            QVERIFY(fresh.ok());
            QCOMPARE(textAt(*fresh.value, "interest"), QStringLiteral("Bulk cotton kurtas"));
            QCOMPARE(texts(*fresh.value, "sharedWithUserIds"), QStringList{sharedWith});
            // The new updatedAt is what makes the copies in before out of date for the second edit
            // below.
            QVERIFY(textAt(*fresh.value, "updatedAt") != textAt(old, "updatedAt"));
            // The directory kept the freshest copy of each ticked row.
            QCOMPARE(textAt(state.selectedRecords().value(idOf(old)), "updatedAt"), textAt(*fresh.value, "updatedAt"));
        }

        // The copies as read before the edit are stale: refused, with the text, nothing changed.
        CustomerBulkEditDialogState stale(m_demo->api(), before, true);
        stale.toggle(BulkRow::interest, true);
        stale.interest = QStringLiteral("Overwritten");
        const auto saved = settle(stale.save());
        QVERIFY(saved.ok());
        // A conflict is an ordinary answer: the task succeeds and yields false, with the reason in
        // error().
        QVERIFY(!*saved.value);
        QCOMPARE(stale.error().value_or(QString()), QString::fromLatin1(kStaleSelected));
        // Both customers are read again, because a refusal that had already changed the first of
        // them would still look right from the message alone.
        for (const Json& old : before) {
            const auto fresh = settle(m_demo->api().call(QStringLiteral("/customer-directory/") + idOf(old)));
            QVERIFY(fresh.ok());
            QCOMPARE(textAt(*fresh.value, "interest"), QStringLiteral("Bulk cotton kurtas"));
        }
        state.close();
    }

    // On the screen with its own dialog: a selection over two pages edited twice. The second
    // apply holds the versions of the first for the ticked customer of the page no longer shown.
    void aSelectionOverTwoPagesEditedTwice()
    {
        QWidget window;
        window.resize(1400, 900);
        auto* layout = new QVBoxLayout(&window);
        CustomerDirectoryParameters parameters;
        parameters.api = &m_demo->api();
        parameters.selectable = true;
        parameters.isOwner = true;
        auto* view = new CustomerDirectoryView(parameters, &window);
        layout->addWidget(view);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && !view->state().items().empty(), kPatienceMs);
        // With no more customers than fit one page there would be no second page to tick on.
        QVERIFY(view->state().total() > CustomerDirectoryViewState::kPageSize);

        QStringList ticked;
        // A QVERIFY inside a lambda returns from the lambda only, so the test asks
        // currentTestFailed() after the calls. findChild yields one tick box, taken to belong to
        // the first row; the isSelected check confirms that it does.
        const auto tickFirstRow = [&] {
            auto* tick = view->list()->findChild<QCheckBox*>(QStringLiteral("customer-tick"));
            QVERIFY(tick);
            tick->click();
            ticked << idOf(view->state().items().front());
            QVERIFY(view->state().isSelected(ticked.back()));
        };
        tickFirstRow();
        view->findChild<QPushButton*>(QStringLiteral("directory-next"))->click();
        // Pages count from 0, so 1 is the second. Both conditions are needed, or the next tick
        // could land on a row of the first page.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().page() == 1, kPatienceMs);
        tickFirstRow();
        if (QTest::currentTestFailed()) return;
        // The selection keeps the order of ticking and still holds the customer of the page that
        // is no longer shown.
        QCOMPARE(view->state().selectedIds(), ticked);

        const auto apply = [&](const std::function<void(CustomerBulkEditDialog&)>& fill) {
            view->findChild<QPushButton*>(QStringLiteral("directory-bulk-edit"))->click();
            // A QPointer turns null when its dialog is deleted, so the wait after Apply works
            // whether the dialog is merely hidden or gone.
            QPointer<CustomerBulkEditDialog> dialog;
            // The search is repeated on each poll, as the dialog may appear only some event turns
            // after the click.
            QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<CustomerBulkEditDialog*>()) && dialog->isVisible(),
                                     kPatienceMs);
            fill(*dialog);
            // Taken before Apply, because the reload may already be over when the waiting for it
            // starts.
            const int loads = view->state().finishedLoads();
            dialog->applyButton()->click();
            // On a timeout the message is the dialog's own error line, so a refused save shows its
            // reason in the test log.
            QTRY_VERIFY2_WITH_TIMEOUT(!dialog || !dialog->isVisible(),
                                      qPrintable(dialog ? dialog->errorLine()->text() : QString()), kPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(view->state().finishedLoads() > loads && !view->state().loading(), kPatienceMs);
        };
        // This edit gives both customers a new updatedAt, also the one on the page that is not
        // loaded again.
        apply([](CustomerBulkEditDialog& dialog) {
            dialog.tick(BulkRow::city)->click();
            dialog.cityField()->setText(QStringLiteral("Bhiwandi"));
        });
        if (QTest::currentTestFailed()) return;
        // If the directory still held the earlier copy of the first page's customer, this apply
        // would be refused as stale and the dialog would stay open.
        apply([](CustomerBulkEditDialog& dialog) {
            dialog.tick(BulkRow::interest)->click();
            dialog.interestField()->setText(QStringLiteral("Cotton nighties by the dozen"));
        });
        if (QTest::currentTestFailed()) return;
        for (const QString& id : ticked) {
            const auto stored = settle(m_demo->api().call(QStringLiteral("/customer-directory/") + id));
            QVERIFY(stored.ok());
            QCOMPARE(textAt(*stored.value, "city"), QStringLiteral("Bhiwandi"));
            QCOMPARE(textAt(*stored.value, "interest"), QStringLiteral("Cotton nighties by the dozen"));
            // The kept copies are up to date after the second edit as well, so a third could
            // follow.
            QCOMPARE(textAt(view->state().selectedRecords().value(id), "updatedAt"), textAt(*stored.value, "updatedAt"));
        }
        QVERIFY(!view->state().error());
    }

    // A category made from the chooser exists in the options after; the same name in other
    // letters answers the one made rather than a second.
    void categoryCreation()
    {
        ProfileCategoryCreator creator(m_demo->api());
        const auto made = settle(creator.create(QStringLiteral("Bridal lehengas")));
        QVERIFY2(made.ok(), qPrintable(made.message()));
        QVERIFY(made.value->has_value());
        // A second creator, so that the match cannot rest on anything the first one remembers.
        ProfileCategoryCreator other(m_demo->api());
        const auto again = settle(other.create(QStringLiteral("bridal LEHENGAS")));
        QVERIFY(again.ok());
        // The id made first is known to exist, so an answer without an id would compare as an
        // empty text and fail here.
        QCOMPARE(again.value->value_or(QString()), made.value->value_or(QString()));
        const auto options = settle(m_demo->api().call(QStringLiteral("/customer-profile/options")));
        QVERIFY(options.ok());
        // Counted without regard to case, so a second category named "bridal LEHENGAS" would make
        // this 2.
        int named = 0;
        for (const auto& [id, label] : ProfileOptions::read(*options.value).categories)
            named += label.compare(QStringLiteral("Bridal lehengas"), Qt::CaseInsensitive) == 0;
        QCOMPARE(named, 1);
    }

    // The chooser's owner may close while a creation is on its way: the answer still arrives.
    void aCreationOutlivesItsCreator()
    {
        auto creator = std::make_unique<ProfileCategoryCreator>(m_demo->api());
        // A QCoro task starts running when it is called, so the request is already under way when
        // the creator goes. The coroutine must not touch its creator after its first wait.
        QCoro::Task<std::optional<QString>> running = creator->create(QStringLiteral("Festive dupattas"));
        creator.reset();
        // A task can be moved but not copied, hence the move.
        const auto made = settle(std::move(running));
        QVERIFY2(made.ok(), qPrintable(made.message()));
        QVERIFY(made.value->has_value());
    }
};

QTEST_MAIN(TestCustomerStandIn)
#include "test_customer_stand_in.moc"
