// The recipients and batches of one share: rows per customer and number, which row comes next,
// what became handled for everyone, and how batches are taken, confirmed and retried.
#include "sharing/share_dialog/share_progress.h"
#include "support/json_text.h"

#include <QtTest>

namespace {

// Lets a fixture be written as one literal. The array is split into a vector that holds its own
// copy of each entry.
std::vector<Json> entriesOf(const char* text)
{
    std::vector<Json> entries;
    for (const Json& entry : jsonLiteral(text)) entries.push_back(entry);
    return entries;
}

// "id:kind:phone" per row, joined by " | ".
QString rowsText(const std::vector<Json>& rows)
{
    QStringList parts;
    // Four fields are printed per row, in the order id, customerId, recipientPhone, phone. A
    // missing key prints as nothing, so an absent number shows as a trailing colon.
    for (const Json& row : rows)
        parts << QStringLiteral("%1:%2:%3:%4")
                     .arg(qs(row.value("id", "")), qs(row.value("customerId", "")), qs(row.value("recipientPhone", "")),
                          qs(row.value("phone", "")));
    return parts.join(QStringLiteral(" | "));
}

// Ids run from a<from> for count items: numbered(20, 101) is a101 to a120.
QStringList numbered(int count, int from = 1)
{
    QStringList ids;
    for (int i = from; i < from + count; ++i) ids << QStringLiteral("a%1").arg(i);
    return ids;
}

// QSet has no fixed order, so a set has to become a sorted list before it can be compared. The
// order is that of text (a10 comes before a2), so the other side must be sorted the same way.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// None of the three entries makes a secondary row, so the row ids are simply A, B and C, in that
// order.
const char* const kThreeRows = "[{'id':'A'},{'id':'B'},{'id':'C'}]";

}  // namespace

// Each slot builds its own recipients or batches, so no state passes between tests. A slot named
// like another plus _data supplies its rows, and the test runs once per row, reading the columns
// by name with QFETCH.
class TestShareProgress : public QObject
{
    Q_OBJECT

private slots:
    void expand_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("rows");
        // A numeric id comes out as text, and primaryPhone wins over phone when both are there.
        QTest::newRow("primary by default") << "[{'id':7,'primaryPhone':'9111','phone':'9000'}]" << "7:7:primary:9111";
        // The customer's id also becomes the row id; the entry's own id 'row' is gone from the
        // result.
        QTest::newRow("customerId wins over id") << "[{'id':'row','customerId':12,'recipientPhone':'primary','primaryPhone':'9'}]"
                                                 << "12:12:primary:9";
        QTest::newRow("null customerId falls back to id") << "[{'id':'c1','customerId':null,'phone':'5'}]" << "c1:c1:primary:5";
        // The primary row keeps the plain id and the secondary row adds "-secondary", so both
        // numbers of one customer can be tracked apart while customerId stays c1 in each.
        QTest::newRow("both gives two rows")
            << "[{'id':'c1','recipientPhone':'both','primaryPhone':'911','secondaryPhone':'922'}]"
            << "c1:c1:primary:911 | c1-secondary:c1:secondary:922";
        QTest::newRow("secondary only") << "[{'id':'c1','recipientPhone':'secondary','primaryPhone':'911','secondaryPhone':'922'}]"
                                        << "c1-secondary:c1:secondary:922";
        QTest::newRow("secondary without its number takes phone")
            << "[{'id':'c1','recipientPhone':'secondary','phone':'933'}]" << "c1-secondary:c1:secondary:933";
        QTest::newRow("primary falls back to phone") << "[{'id':'c1','phone':'944'}]" << "c1:c1:primary:944";
        // Rows without a number are kept with an empty phone, not dropped.
        QTest::newRow("no number at all") << "[{'id':'c1','recipientPhone':'both'}]"
                                          << "c1:c1:primary: | c1-secondary:c1:secondary:";
        // The value is too large for 32 bits and must come out with all its digits, not rounded or
        // in exponent form.
        QTest::newRow("numeric phone as text") << "[{'id':'c1','primaryPhone':919812345678}]" << "c1:c1:primary:919812345678";
        // Only 'both' and 'secondary' lead to a suffixed row here. Any other word gives one row
        // under the plain id with the primary number, and the word itself is passed through.
        QTest::newRow("another choice keeps its value, primary kind")
            << "[{'id':'c1','recipientPhone':'alternate','primaryPhone':'911','secondaryPhone':'922'}]"
            << "c1:c1:alternate:911";
        // Rows are unique by row id: c1 keeps its first place but takes the phone of its last
        // entry.
        QTest::newRow("a later entry replaces in place")
            << "[{'id':'c1','phone':'1'},{'id':'c2','phone':'2'},{'id':'c1','phone':'3'}]" << "c1:c1:primary:3 | c2:c2:primary:2";
        // The primary half of 'both' replaces c1 in place, while c1-secondary is an id not seen
        // before and so goes to the end, behind c2.
        QTest::newRow("a later secondary joins after")
            << "[{'id':'c1','phone':'1'},{'id':'c2','phone':'2'},{'id':'c1','recipientPhone':'both','primaryPhone':'4','secondaryPhone':'5'}]"
            << "c1:c1:primary:4 | c2:c2:primary:2 | c1-secondary:c1:secondary:5";
        QTest::newRow("nothing") << "[]" << "";
    }

    void expand()
    {
        QFETCH(QString, entries);
        QFETCH(QString, rows);
        // The QByteArray from toUtf8() lives until the end of the full expression, so the pointer
        // stays valid while entriesOf reads it.
        QCOMPARE(rowsText(CatalogueRecipients::expand(entriesOf(entries.toUtf8().constData()))), rows);
    }

    void expandKeepsTheEntry()
    {
        const auto rows = CatalogueRecipients::expand(entriesOf("[{'id':'c1','company':'Rangoli','recipientPhone':'both'}]"));
        // The size comes first: over an empty result the loop below would check nothing and still
        // pass.
        QCOMPARE(rows.size(), size_t(2));
        for (const Json& row : rows) QCOMPARE(row.value("company", ""), std::string("Rangoli"));
        const CatalogueRecipients recipients(entriesOf("[{'id':'c1','recipientPhone':'both'}]"));
        QVERIFY(!recipients.started);
        // The constructor expands its entries as well, so a row id that is in no entry can be
        // found.
        QVERIFY(recipients.hasRow("c1-secondary"));
        QVERIFY(!recipients.hasRow("c2"));
    }

    void successfulStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("successful");
        // These five statuses count as handled. The set decides both what confirm() completes and
        // which rows next() skips.
        for (const char* status : {"accepted", "sent", "delivered", "read", "confirmed_in_whatsapp"})
            QTest::newRow(status) << status << true;
        // The match is exact, so "Sent" with a capital is not a success. The empty status gets a
        // readable name for its data row.
        for (const char* status : {"queued", "sending", "failed", "uncertain", "blocked", "Sent", ""})
            QTest::newRow(*status ? status : "empty") << status << false;
    }

    void successfulStatuses()
    {
        QFETCH(QString, status);
        QFETCH(bool, successful);
        QCOMPARE(CatalogueRecipients::successful(status), successful);
        // No status at all, as for an id that was never tried on a row, is not a success either.
        QVERIFY(!CatalogueRecipients::successful(std::nullopt));
    }

    void nextRow_data()
    {
        QTest::addColumn<QString>("handledFor");  // rows that have every id handled
        QTest::addColumn<QString>("after");       // "-" for none
        QTest::addColumn<QString>("next");        // "-" for none
        QTest::newRow("from the first") << "" << "-" << "A";
        QTest::newRow("after A") << "" << "A" << "B";
        QTest::newRow("after B looks at C") << "" << "B" << "C";
        QTest::newRow("after C wraps round") << "" << "C" << "A";
        // The search starts behind the given row and wraps, so A is offered before B itself.
        QTest::newRow("after B, C done: A") << "C" << "B" << "A";
        // The given row is the last one looked at, not left out: the order is C, A, B, and only B
        // is still open.
        QTest::newRow("after B, C and A done: B last") << "A,C" << "B" << "B";
        QTest::newRow("an unknown row starts at the first") << "" << "Z" << "A";
        QTest::newRow("all done") << "A,B,C" << "B" << "-";
        QTest::newRow("all done from the start") << "A,B,C" << "-" << "-";
    }

    // Each listed row is confirmed for both ids that next() is then asked about, so it counts as
    // finished and has to be skipped.
    void nextRow()
    {
        QFETCH(QString, handledFor);
        QFETCH(QString, after);
        QFETCH(QString, next);
        CatalogueRecipients recipients(entriesOf(kThreeRows));
        // Without SkipEmptyParts an empty column would give one empty row id instead of no rows.
        for (const QString& row : handledFor.split(QLatin1Char(','), Qt::SkipEmptyParts))
            recipients.confirm(row, {"x", "y"}, "sent");
        const auto found = recipients.next({"x", "y"}, after == "-" ? std::nullopt : std::optional<QString>(after));
        QCOMPARE(found ? qs(found->value("id", "")) : QStringLiteral("-"), next);
    }

    void nextNeedsOnlyOneUnhandledId()
    {
        CatalogueRecipients one(entriesOf("[{'id':'A'}]"));
        one.confirm("A", {"x"}, "delivered");
        QVERIFY(!one.next({"x"}).has_value());
        // x is handled for A but y is not, and one open id is enough for the row to be offered.
        QVERIFY(one.next({"x", "y"}).has_value());
        // A failed status leaves the id open, so the row comes up again.
        one.confirm("A", {"y"}, "failed");
        QVERIFY(one.next({"y"}).has_value());
        // With no rows there is nothing to offer, whichever ids are asked for.
        QVERIFY(!CatalogueRecipients().next({"x"}).has_value());
    }

    void confirmAnswersWhatBecameHandledForEveryone()
    {
        CatalogueRecipients recipients(entriesOf("[{'id':'c1','recipientPhone':'both'},{'id':'c2'}]"));
        // c1 gives two rows and c2 one. An id is complete only when all three rows have handled
        // it, so a customer with two numbers has to be reached on both.
        QCOMPARE(recipients.rows.size(), size_t(3));

        // x and y are now handled on one row of three, so neither is reported yet.
        QCOMPARE(recipients.confirm("c1", {"x", "y"}, "sent"), QStringList());
        QVERIFY(recipients.started);
        QCOMPARE(recipients.confirm("c1-secondary", {"x"}, "read"), QStringList());
        // A failed status is recorded but handles nothing.
        QCOMPARE(recipients.confirm("c2", {"x", "y"}, "failed"), QStringList());
        QCOMPARE(recipients.statuses["c2"]["y"], QString("failed"));
        // The new status replaces "failed". x now has c1, c1-secondary and c2, and is reported; y
        // still lacks c1-secondary.
        QCOMPARE(recipients.confirm("c2", {"y", "x"}, "accepted"), QStringList{"x"});
        QCOMPARE(sorted(recipients.completed), QStringList{"x"});
        // Once completed, confirming again does not answer it again.
        QCOMPARE(recipients.confirm("c1", {"x"}, "confirmed_in_whatsapp"), QStringList());
        // This was the last open row for y.
        QCOMPARE(recipients.confirm("c1-secondary", {"y"}, "delivered"), QStringList{"y"});
        QCOMPARE(sorted(recipients.completed), (QStringList{"x", "y"}));
        // handled() is asked per row and id; an unknown id or an unknown row answers false.
        QVERIFY(recipients.handled("c1-secondary", "y"));
        QVERIFY(!recipients.handled("c1-secondary", "z"));
        QVERIFY(!recipients.handled("nobody", "x"));
    }

    // An unknown row must not leave an empty map behind in statuses, nor mark the share as
    // started. Both confirm() and unfinished() have to check the row before they write.
    void confirmForAnUnknownRowChangesNothing()
    {
        CatalogueRecipients recipients(entriesOf(kThreeRows));
        QCOMPARE(recipients.confirm("Z", {"x"}, "sent"), QStringList());
        QVERIFY(!recipients.started);
        QVERIFY(recipients.statuses.isEmpty());
        QVERIFY(!recipients.unfinished("Z", "x", "failed"));
        QVERIFY(recipients.statuses.isEmpty());
    }

    void unfinishedFallsBackFromCompleted()
    {
        CatalogueRecipients recipients(entriesOf("[{'id':'A'},{'id':'B'}]"));
        recipients.confirm("A", {"x"}, "sent");
        // Not completed yet: the fallback answers false but records the status.
        QVERIFY(!recipients.unfinished("A", "x", "failed"));
        QCOMPARE(recipients.statuses["A"]["x"], QString("failed"));
        // Puts A back to handled, so that B's confirmation below is the one that completes x.
        recipients.confirm("A", {"x"}, "sent");
        QCOMPARE(recipients.confirm("B", {"x"}, "delivered"), QStringList{"x"});
        // Cleared by hand to show further down that unfinished() does not set it again.
        recipients.started = false;
        // True means that x was complete and no longer is. One row falling back is enough,
        // although A still has "sent".
        QVERIFY(recipients.unfinished("B", "x", "uncertain"));
        QVERIFY(!recipients.completed.contains("x"));
        QVERIFY(!recipients.handled("B", "x"));
        QVERIFY(!recipients.started);
        // A second fallback finds nothing completed any more.
        QVERIFY(!recipients.unfinished("A", "x", "blocked"));
        // A row without statuses gets its map.
        QVERIFY(!recipients.unfinished("B", "new", "failed"));
        QCOMPARE(recipients.statuses["B"]["new"], QString("failed"));
    }

    void batchesTakeDistinctIdsInOrder_data()
    {
        QTest::addColumn<QStringList>("articles");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("firstBatch");
        // A repeated id counts once, at its first place.
        QTest::newRow("repeats") << QStringList{"a", "b", "a"} << QStringList{"a", "b"} << 2;
        QTest::newRow("fifty") << numbered(50) << numbered(50) << 50;
        QTest::newRow("120") << numbered(120) << numbered(120) << 50;
        QTest::newRow("none") << QStringList() << QStringList() << 0;
    }

    void batchesTakeDistinctIdsInOrder()
    {
        QFETCH(QStringList, articles);
        QFETCH(QStringList, ids);
        QFETCH(int, firstBatch);
        const CatalogueBatches batches(articles);
        // The constructor takes the first batch itself, so advance() is not needed before it. That
        // batch still counts as waiting, because nothing in it has been attempted.
        QCOMPARE(batches.ids, ids);
        QCOMPARE(batches.batchSize, 50);
        QCOMPARE(batches.current, ids.mid(0, firstBatch));
        QCOMPARE(batches.waiting(), ids);
        QCOMPARE(batches.remaining(), int(ids.size()));
        QCOMPARE(batches.failed(), 0);
    }

    void smallerBatchBeforeAnythingIsAttempted()
    {
        CatalogueBatches batches(numbered(120));
        batches.batchSize = 25;
        // A changed batchSize takes effect when advance() rebuilds current. No id was attempted,
        // so the new batch starts again at a1 and does not follow the first 50.
        batches.advance();
        QCOMPARE(batches.current, numbered(25));
    }

    void batchConfirmMarksOnlyNewKnownIds()
    {
        CatalogueBatches batches(numbered(5));
        // The answer holds just the ids that became done by this call: the unknown zz and the
        // second a1 are left out.
        QCOMPARE(batches.confirm({"a1", "zz", "a2", "a1"}), (QStringList{"a1", "a2"}));
        QCOMPARE(batches.statuses["a1"], QString("confirmed_in_whatsapp"));
        QCOMPARE(batches.confirm({"a2", "a3"}, "accepted"), QStringList{"a3"});
        // An id done already keeps its first status.
        QCOMPARE(batches.statuses["a2"], QString("confirmed_in_whatsapp"));
        QCOMPARE(batches.statuses["a3"], QString("accepted"));
        QVERIFY(!batches.statuses.contains("zz"));
        QCOMPARE(sorted(batches.done), (QStringList{"a1", "a2", "a3"}));
        // Confirming marks an id as attempted too, so a confirmed id never needs finishApiBatch()
        // to leave the waiting list.
        QCOMPARE(sorted(batches.attempted), sorted(batches.done));
        QCOMPARE(batches.remaining(), 2);
        QCOMPARE(batches.waiting(), (QStringList{"a4", "a5"}));
    }

    void apiBatchesFinishRetryAndAdvance()
    {
        CatalogueBatches batches(numbered(120));
        // The first batch goes out; 40 of its 50 are confirmed for everyone.
        batches.confirm(numbered(40));
        // Finishing marks the whole current batch as attempted. What is attempted but not done
        // counts as failed: 50 - 40 = 10.
        batches.finishApiBatch();
        QCOMPARE(batches.failed(), 10);
        // Remaining means not done, so it includes the failed ones: 120 - 40 = 80.
        QCOMPARE(batches.remaining(), 80);
        batches.advance();
        // Failed ids are not picked up by advance(); a41 to a50 stay behind and the batch goes on
        // at a51.
        QCOMPARE(batches.current, numbered(50, 51));
        batches.confirm(numbered(50, 51), "delivered");
        batches.finishApiBatch();
        batches.advance();
        // The last batch is short, with the 20 ids that are left.
        QCOMPARE(batches.current, numbered(20, 101));
        batches.finishApiBatch();
        batches.advance();
        QVERIFY(batches.current.isEmpty());
        // 10 from the first batch and 20 from the third, which was finished without any
        // confirmation.
        QCOMPARE(batches.failed(), 30);

        // Every failed id waits again; the retry batch takes them in order.
        batches.retryUnfinished();
        QCOMPARE(batches.failed(), 0);
        // The 30 failed ids fit into one batch of 50 and keep the order of the selection, not of
        // their failure.
        QCOMPARE(batches.current, numbered(10, 41) + numbered(20, 101));
        QCOMPARE(batches.done.size(), 90);
    }

    void retryWithNothingFailedTakesTheWaitingBatchAgain()
    {
        CatalogueBatches batches(numbered(60));
        batches.confirm({"a1"});
        const auto done = batches.done;
        const auto attempted = batches.attempted;
        // Emptied first, so that the batch checked below can only come from retryUnfinished().
        batches.current.clear();
        batches.retryUnfinished();
        QCOMPARE(batches.done, done);
        QCOMPARE(batches.attempted, attempted);
        // a1 is done, so the 50 ids from a2 to a51 are taken.
        QCOMPARE(batches.current, numbered(50, 2));
    }

    void fallbackFromDoneCountsAsFailed()
    {
        // The dialog drops an id from done when a delivery falls back; it stays attempted.
        CatalogueBatches batches(numbered(3));
        batches.confirm({"a1", "a2"}, "sent");
        batches.done.remove("a2");
        batches.statuses["a2"] = "failed";
        // Failed is worked out from attempted and done, not from the status text: two attempted,
        // one of them done.
        QCOMPARE(batches.failed(), 1);
        QCOMPARE(batches.summary(), QString("3 selected · 1 confirmed/accepted · 2 unfinished · 1 need attention"));
        QVERIFY(!batches.waiting().contains("a2"));
        batches.retryUnfinished();
        // a2 waits again and goes ahead of a3, which was never tried.
        QCOMPARE(batches.current, (QStringList{"a2", "a3"}));
    }

    void summaries_data()
    {
        QTest::addColumn<int>("ids");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("summary");
        // The "need attention" part is left out when nothing failed.
        QTest::newRow("nothing done") << 3 << 0 << 0 << "3 selected · 0 confirmed/accepted · 3 unfinished";
        QTest::newRow("the example") << 120 << 50 << 10
                                     << "120 selected · 50 confirmed/accepted · 70 unfinished · 10 need attention";
        QTest::newRow("one failed") << 2 << 0 << 1 << "2 selected · 0 confirmed/accepted · 2 unfinished · 1 need attention";
        // Counts are printed without a thousands separator.
        QTest::newRow("all done") << 1200 << 1200 << 0 << "1200 selected · 1200 confirmed/accepted · 0 unfinished";
        QTest::newRow("empty") << 0 << 0 << 0 << "0 selected · 0 confirmed/accepted · 0 unfinished";
    }

    void summaries()
    {
        QFETCH(int, ids);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(QString, summary);
        CatalogueBatches batches(numbered(ids));
        // The batch is sized so that confirming the first ids and finishing leaves exactly the
        // wanted failures: 50 + 10 gives a batch of 60, of which 10 stay open. With 0 the batch
        // must be empty, or "nothing done" would report failures.
        batches.batchSize = done + failed;
        batches.advance();
        batches.confirm(numbered(done));
        batches.finishApiBatch();
        QCOMPARE(batches.failed(), failed);
        QCOMPARE(batches.summary(), summary);
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("status");  // "-" for no entry
        QTest::addColumn<QString>("line");
        QTest::newRow("confirmed") << "a1" << "confirmed_in_whatsapp" << "Confirmed sent by you";
        QTest::newRow("accepted") << "a1" << "accepted" << "Accepted by Meta · delivery pending";
        QTest::newRow("sent") << "a1" << "sent" << "Sent · delivery pending";
        QTest::newRow("delivered") << "a1" << "delivered" << "Delivered";
        QTest::newRow("read") << "a1" << "read" << "Read";
        // Without a status the line depends on whether the id is in the current batch.
        QTest::newRow("in this batch") << "a2" << "-" << "In this batch";
        QTest::newRow("a following batch") << "a3" << "-" << "Waiting for a following batch";
        // Text that is not a known status is shown as it stands, which lets progress over several
        // customers appear in the same place.
        QTest::newRow("progress text") << "a3" << "1/2 customers confirmed/accepted" << "1/2 customers confirmed/accepted";
        QTest::newRow("another status") << "a2" << "failed" << "failed";
    }

    void statusLines()
    {
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(QString, line);
        CatalogueBatches batches({"a1", "a2", "a3"});
        // Puts a1 and a2 in the current batch and leaves a3 for a later one.
        batches.batchSize = 2;
        batches.advance();
        // Written directly, not through confirm(), which would also mark the id as done. The line
        // therefore has to come from the status alone, and it wins over the batch: a2 reads
        // "failed", not "In this batch".
        if (status != "-") batches.statuses[id] = status;
        QCOMPARE(batches.statusLine(id), line);
    }
};

// Runs on a QCoreApplication without a GUI, so nothing in these tests may create a widget.
QTEST_GUILESS_MAIN(TestShareProgress)
#include "test_share_progress.moc"
