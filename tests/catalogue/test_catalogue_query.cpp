// The catalogue's query rules without a service: the query string, the saved
// filter entry, restoring it under the user's rights, and paging.
#include "catalogue/catalogue_query.h"
#include "support/scripted_routes.h"

#include <QtTest>

// Holds the query rules to exact bytes by running tables of CatalogueFilters values through plain
// functions, with no server or event loop wait. Each test is a pair: the _data slot fills the rows
// and the slot of the same name runs once per row. Filters go out as a query string or as a saved
// JSON entry, and come back from stored JSON under a permission callback. The rows change a
// default CatalogueFilters, so an expected text shows what a default value sends or leaves out.
// The metatype declared here lets that type travel in a QTest column.
Q_DECLARE_METATYPE(CatalogueFilters)

namespace {

// Starts from default filters and applies one change, so a row names only what differs. The
// generic lambdas in the rows become this std::function, which fixes their auto& to
// CatalogueFilters&.
CatalogueFilters with(const std::function<void(CatalogueFilters&)>& change)
{
    CatalogueFilters filters;
    change(filters);
    return filters;
}

// Grants whatever right is asked for. With kNone it gives restore() two extremes, so a row shows
// that some right matters, not which one.
const CataloguePermission kAll = [](Right) { return true; };
const CataloguePermission kNone = [](Right) { return false; };

}  // namespace

// Fixture without fields: a row can't affect the next one, and the slots may run singly or in any
// order.
class TestCatalogueQuery : public QObject
{
    Q_OBJECT

private slots:
    void queryString_data()
    {
        QTest::addColumn<CatalogueFilters>("filters");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QByteArray>("expected");

        // Shared end of the query for the rows that keep page 0 and the default sort. In those
        // rows + binds tighter than <<, so the tail is joined on before the text enters the
        // column.
        const QByteArray tail = "&photos=all&stock=all&page=0&sort=name&direction=asc";
        QTest::newRow("fresh page: empty q has no equals sign")
            << CatalogueFilters{} << false << QStringList{}
            << "archived=active&arrivals=all&arrivalLimit=100&q&paged=true&audience=all" + tail;
        // The key depends on the count: one colour gives color=Red, while the two in the next row
        // give colors= twice.
        QTest::newRow("one colour and one size travel singly")
            << with([](auto& f) { f.selectedColors = {"Red"}; f.selectedSizes = {"XL"}; }) << false << QStringList{}
            << "archived=active&arrivals=all&arrivalLimit=100&q&paged=true&audience=all&color=Red&size=XL" + tail;
        QTest::newRow("two colours repeat the plural key")
            << with([](auto& f) { f.selectedColors = {"Red", "Navy Blue"}; }) << false << QStringList{}
            << "archived=active&arrivals=all&arrivalLimit=100&q&paged=true&audience=all&colors=Red&colors=Navy+Blue" + tail;
        // The outer spaces are trimmed first; then an inner space becomes +, & becomes %26, /
        // becomes %2F and % becomes %25. An unencoded & would end the value early.
        QTest::newRow("trimmed search, marks and UTF-8 encoded")
            << with([](auto& f) { f.search = "  kurta & dupatta/100%  "; }) << false << QStringList{}
            << "archived=active&arrivals=all&arrivalLimit=100&q=kurta+%26+dupatta%2F100%25&paged=true&audience=all" + tail;
        // é is two bytes in UTF-8, C3 A9, so it becomes %C3%A9, while - . _ and ~ pass through
        // unchanged.
        QTest::newRow("unreserved marks stay, non-ASCII is percent-encoded")
            << with([](auto& f) { f.search = QString::fromUtf8("a-b.c_d~é"); }) << false << QStringList{}
            << "archived=active&arrivals=all&arrivalLimit=100&q=a-b.c_d~%C3%A9&paged=true&audience=all" + tail;
        // Fixes the places of the optional keys: selected stands before q, groups after audience,
        // and availabilityPolicy before page. The other rows show that each of these is absent at
        // its default.
        QTest::newRow("archive, selection, groups, policy, latest arrivals")
            << with([](auto& f) {
                   f.arrivals = ArrivalFilter::Latest;
                   f.arrivalLimit = 25;
                   f.groups = {"Sarees", "Suits"};
                   f.availabilityPolicy = PolicyFilter::StockOnly;
                   f.sort = "price";
                   f.direction = "desc";
               })
            << true << QStringList{"7", "12"}
            << QByteArray("archived=archived&arrivals=latest&arrivalLimit=25&selected=7&selected=12&q&paged=true"
                          "&audience=all&groups=Sarees&groups=Suits&photos=all&stock=all&availabilityPolicy=stock_only"
                          "&page=3&sort=price&direction=desc");
    }

    void queryString()
    {
        QFETCH(CatalogueFilters, filters);
        QFETCH(bool, archive);
        QFETCH(QStringList, selected);
        QFETCH(QByteArray, expected);
        // The page has no column of its own. It follows from archive: the one archive row expects
        // page=3, the others page=0.
        const int page = archive ? 3 : 0;
        // Compares the encoded bytes, so the order of the keys counts as much as their values.
        QCOMPARE(encodeQueryString(catalogueQuery(filters, archive, selected, page)), expected);
    }

    void savedEntry_data()
    {
        QTest::addColumn<CatalogueFilters>("filters");
        QTest::addColumn<QByteArray>("entry");
        // An entry holds only what differs from the defaults, so untouched filters give an empty
        // object.
        QTest::newRow("fresh page saves nothing") << CatalogueFilters{} << QByteArray("{}");
        QTest::newRow("blank search is not saved") << with([](auto& f) { f.search = "   "; }) << QByteArray("{}");
        // The limit is still 100 here, its default, so it is left out even though it applies to
        // latest arrivals.
        QTest::newRow("latest with the default limit saves arrivals only")
            << with([](auto& f) { f.arrivals = ArrivalFilter::Latest; }) << QByteArray(R"({"arrivals":"latest"})");
        QTest::newRow("latest with a limit")
            << with([](auto& f) { f.arrivals = ArrivalFilter::Latest; f.arrivalLimit = 30; })
            << QByteArray(R"({"arrivals":"latest","arrivalLimit":30})");
        // The limit is saved only together with latest: 30 differs from 100, yet it is dropped
        // while arrivals is all.
        QTest::newRow("all arrivals never save a limit") << with([](auto& f) { f.arrivalLimit = 30; }) << QByteArray("{}");
        // Colours and sizes are always lists under the plural key here, even a single "Red",
        // unlike in the query string. The search is saved trimmed, " silk " as "silk".
        QTest::newRow("every other value that differs")
            << with([](auto& f) {
                   f.search = " silk ";
                   f.audience = AudienceFilter::of("women");
                   f.photos = PhotoFilter::Without;
                   f.stock = StockFilter::Shortage;
                   f.availabilityPolicy = PolicyFilter::AskOwner;
                   f.sort = "stock";
                   f.direction = "desc";
                   f.groups = {"Sarees"};
                   f.selectedColors = {"Red"};
                   f.selectedSizes = {"M", "L"};
               })
            << QByteArray(R"({"q":"silk","audience":"women","photos":"without","stock":"shortage",)"
                          R"("availabilityPolicy":"ask_owner","sort":"stock","direction":"desc","groups":["Sarees"],)"
                          R"("colors":["Red"],"sizes":["M","L"]})");
    }

    void savedEntry()
    {
        QFETCH(CatalogueFilters, filters);
        QFETCH(QByteArray, entry);
        // Compares the compact dump as text, so the keys must also come out in the expected order.
        QCOMPARE(QByteArray::fromStdString(savedFilterEntry(filters).dump()), entry);
    }

    // Each row stores one entry, grants all rights or none, and names the one restored field to
    // look at. Rows with rights and a fallback value show that the value itself was refused, not
    // the permission.
    void restore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("rights");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");

        QTest::newRow("price needs rates") << "{'sort':'price'}" << false << "sort" << "name";
        QTest::newRow("tax needs rates") << "{'sort':'tax'}" << false << "sort" << "name";
        QTest::newRow("price with rates") << "{'sort':'price'}" << true << "sort" << "price";
        QTest::newRow("stock sort needs stock") << "{'sort':'stock'}" << false << "sort" << "name";
        // All rights are granted, so the fallback to name comes from the key being unknown.
        QTest::newRow("unknown sort key") << "{'sort':'colour'}" << true << "sort" << "name";
        QTest::newRow("shortage needs stock") << "{'stock':'shortage'}" << false << "stock" << "all";
        QTest::newRow("shortage with stock") << "{'stock':'shortage'}" << true << "stock" << "shortage";
        QTest::newRow("unknown stock state") << "{'stock':'lots'}" << true << "stock" << "all";
        QTest::newRow("photos need the photo right") << "{'photos':'with'}" << false << "photos" << "all";
        QTest::newRow("photos with the right") << "{'photos':'without'}" << true << "photos" << "without";
        QTest::newRow("policy needs no right") << "{'availabilityPolicy':'ask_owner'}" << false << "availabilityPolicy"
                                               << "ask_owner";
        QTest::newRow("unknown policy") << "{'availabilityPolicy':'never'}" << true << "availabilityPolicy" << "all";
        // Any non-blank audience is kept after trimming, even one that may not exist. The page
        // state compares it with the audiences in the service's answer later.
        QTest::newRow("audience trimmed, not checked here") << "{'audience':' brides '}" << false << "audience"
                                                            << "brides";
        QTest::newRow("blank audience") << "{'audience':'  '}" << true << "audience" << "all";
        // The limit is held within 1 to 10000, so 0 becomes 1 and, in the next row, 20000 becomes
        // 10000.
        QTest::newRow("limit 0 rises to 1") << "{'arrivalLimit':0}" << true << "arrivalLimit" << "1";
        QTest::newRow("limit 20000 falls to 10000") << "{'arrivalLimit':20000}" << true << "arrivalLimit" << "10000";
        QTest::newRow("limit 2.9 truncates to 2") << "{'arrivalLimit':2.9}" << true << "arrivalLimit" << "2";
        // Text isn't converted: '50' gives the default 100, not 50.
        QTest::newRow("limit as text is not a number") << "{'arrivalLimit':'50'}" << true << "arrivalLimit" << "100";
        QTest::newRow("odd arrivals") << "{'arrivals':'recent'}" << true << "arrivals" << "all";
        // The match is case-sensitive, so 'DESC' counts as unknown and gives asc.
        QTest::newRow("odd direction") << "{'direction':'DESC'}" << true << "direction" << "asc";
        // Unlike the limit, the search accepts another JSON type and takes its text, so the number
        // 42 becomes "42".
        QTest::newRow("search by its text form") << "{'q':42}" << true << "search" << "42";
        // The three lists are joined as groups|colours|sizes. Groups stored as text gives an empty
        // list, ['Red',3] gives Red,3 with the number as text, and sizes are absent, hence
        // "|Red,3|".
        QTest::newRow("lists only from lists") << "{'groups':'Sarees','colors':['Red',3]}" << true << "lists"
                                               << "|Red,3|";
        // An array in place of an object restores the defaults instead of failing.
        QTest::newRow("not a map") << "[1,2]" << true << "sort" << "name";
    }

    void restore()
    {
        QFETCH(QString, stored);
        QFETCH(bool, rights);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The temporary from toUtf8() lives until the end of this statement, so the pointer from
        // constData() stays valid during the call.
        const CatalogueFilters f = restoredFilters(jsonLiteral(stored.toUtf8().constData()), rights ? kAll : kNone);
        // Turns every field into text so that one value column can serve all rows. A field name
        // missing here would give an empty string, which no row expects.
        const QHash<QString, QString> fields{
            {"sort", f.sort},
            {"stock", choiceKey(f.stock)},
            {"photos", choiceKey(f.photos)},
            {"availabilityPolicy", f.availabilityPolicy.key()},
            {"audience", f.audience.key()},
            {"arrivalLimit", QString::number(f.arrivalLimit)},
            {"arrivals", choiceKey(f.arrivals)},
            {"direction", f.direction},
            {"search", f.search},
            {"lists", f.groups.join(',') + '|' + f.selectedColors.join(',') + '|' + f.selectedSizes.join(',')},
        };
        QCOMPARE(fields.value(field), value);
    }

    // Pages count from zero and hold 48 articles, so the last page index is the page count minus
    // one.
    void paging_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("next");
        QTest::newRow("nothing found still shows one page") << qint64(0) << 0 << 1 << false;
        QTest::newRow("exactly one page") << qint64(48) << 0 << 1 << false;
        QTest::newRow("one more article") << qint64(49) << 0 << 2 << true;
        // 97 is 2 * 48 + 1, which makes three pages; index 2 is the last, so there is no next one.
        QTest::newRow("last page") << qint64(97) << 2 << 3 << false;
        // 48 * 200000 articles would fill 200000 pages, but the count stops at 100000.
        QTest::newRow("capped") << qint64(48) * 200000 << 0 << 100000 << true;
    }

    void paging()
    {
        QFETCH(qint64, total);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(bool, next);
        QCOMPARE(cataloguePageCount(total), pages);
        QCOMPARE(hasNextPage(page, total), next);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below must
// stay, because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCatalogueQuery)
#include "test_catalogue_query.moc"
