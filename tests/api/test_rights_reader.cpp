// The one rule every screen reads its rights by: the owner, an access record not loaded yet,
// a right granted and a right refused.

#include "api/rights.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/scriptable_server.h"

#include <QSet>
#include <QtTest>

#include <memory>

// Checks how rights are answered from a client's access record, the owner flag and the fallback
// for a record not loaded. Each row of theRule starts a scripted server, loads the record through
// /access if the row has one, and then asks holds and ownerOr the same question. Loading has to
// finish before the asking, or the fallback would answer instead. The declarations let both
// enumerations travel through the test's data columns.
Q_DECLARE_METATYPE(Right)
Q_DECLARE_METATYPE(Unloaded)

class TestRightsReader : public QObject
{
    Q_OBJECT

private slots:
    void theRule_data()
    {
        QTest::addColumn<QByteArray>("access");  // empty: none loaded
        QTest::addColumn<bool>("ownerFlag");
        QTest::addColumn<Right>("right");
        QTest::addColumn<Unloaded>("unloaded");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<bool>("ownerOr");

        const QByteArray none;
        QTest::newRow("not loaded, granted") << none << false << Right::crmView << Unloaded::granted << true << true;
        QTest::newRow("not loaded, refused") << none << false << Right::crmView << Unloaded::refused << false << false;
        // Unloaded::owner passes the question to the flag: true here, false in the next row.
        QTest::newRow("not loaded, the owner flag answers")
            << none << true << Right::catalogueEdit << Unloaded::owner << true << true;
        QTest::newRow("not loaded, no owner flag") << none << false << Right::catalogueEdit << Unloaded::owner << false
                                                   << false;
        // holds does not look at the owner flag when the fallback refuses; ownerOr does, which is
        // where the two answers part.
        QTest::newRow("not loaded, refused but the owner")
            << none << true << Right::catalogueArchive << Unloaded::refused << false << true;

        const QByteArray granted(R"({"role":"sales","permissions":{"catalogue.rates":true}})");
        const QByteArray refused(R"({"role":"sales","permissions":{"catalogue.rates":false}})");
        QTest::newRow("granted") << granted << false << Right::catalogueRates << Unloaded::refused << true << true;
        QTest::newRow("refused") << refused << false << Right::catalogueRates << Unloaded::granted << false << false;
        // Once a record is loaded, a key it lacks counts as refused; the granted fallback applies
        // to a client without a record.
        QTest::newRow("missing from the record, the fallback is not asked")
            << granted << false << Right::catalogueStock << Unloaded::granted << false << false;
        QTest::newRow("a derived right follows its base")
            << QByteArray(R"({"role":"sales","permissions":{"catalogue.approve":true}})") << false
            << Right::catalogueShareManual << Unloaded::refused << true << true;
        // holds keeps to the record and says false; ownerOr lets the flag in and says true.
        QTest::newRow("the owner flag does not outvote the record")
            << refused << true << Right::catalogueRates << Unloaded::owner << false << true;

        QTest::newRow("owner's record granting")
            << QByteArray(R"({"role":"owner","permissions":{"catalogue.rates":true}})") << false << Right::catalogueRates
            << Unloaded::refused << true << true;
        // The flag is false here, so the true from ownerOr comes from the record's role.
        QTest::newRow("owner's record without the right")
            << QByteArray(R"({"role":"owner","permissions":{}})") << false << Right::catalogueRates << Unloaded::granted
            << false << true;
    }

    void theRule()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, ownerFlag);
        QFETCH(Right, right);
        QFETCH(Unloaded, unloaded);
        QFETCH(bool, holds);
        QFETCH(bool, ownerOr);

        ScriptableServer server;
        server.setHandler([access](const ReceivedRequest&) { return ScriptedAnswer::json(200, access); });
        SalesApi api(server.origin());
        // Rows with no record send nothing, which leaves the client as it is before /access has
        // answered.
        if (!access.isEmpty()) QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());

        const Rights rights(&api, ownerFlag);
        QCOMPARE(rights.holds(right, unloaded), holds);
        QCOMPARE(rights.ownerOr(right, unloaded), ownerOr);
    }

    // Without a client there is no record: the answer for an unloaded record decides.
    void withoutAClientTheUnloadedAnswerDecides()
    {
        QVERIFY(Rights(nullptr).holds(Right::crmView, Unloaded::granted));
        QVERIFY(!Rights(nullptr, true).holds(Right::crmView, Unloaded::refused));
        QVERIFY(Rights(nullptr, true).holds(Right::crmView, Unloaded::owner));
        QVERIFY(!Rights(nullptr).holds(Right::crmView, Unloaded::owner));
        QVERIFY(Rights(nullptr, true).ownerOr(Right::crmView, Unloaded::refused));
    }

    // Every right names a key of its own.
    void everyRightHasItsOwnKey()
    {
        QSet<QString> keys;
        // The walk relies on workspaceAudit being the last enumerator and the values running from
        // 0 without gaps; a right placed after it would not be looked at.
        const int last = int(Right::workspaceAudit);
        for (int value = 0; value <= last; ++value) {
            const QString key = QString::fromLatin1(rightKey(Right(value)));
            QVERIFY2(key.contains(u'.'), qPrintable(QString::number(value)));
            // A set keeps a repeated key once, so two rights sharing a key leave the size one
            // short of last + 1.
            keys.insert(key);
        }
        QCOMPARE(keys.size(), last + 1);
    }
};

QTEST_MAIN(TestRightsReader)
#include "test_rights_reader.moc"
