/*
 * Passes whenever the test program builds, links and starts.
 */
#include <QtTest>
class TestSmoke : public QObject { Q_OBJECT private slots: void runs() { QVERIFY(true); } };
QTEST_MAIN(TestSmoke)
#include "test_smoke.moc"
