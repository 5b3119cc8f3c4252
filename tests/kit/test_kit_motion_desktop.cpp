// The desktop's animation setting, asked of its settings tool once at start: its answer sets
// reduced motion, a failed or unknown answer leaves it, and an explicit choice stays.
#include "kit/motion.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestKitMotionDesktop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tools;

    // A settings tool on the path that prints `answer` and ends with `code`.
    void answerWith(const QByteArray& answer, int code)
    {
        QFile tool(m_tools.filePath(QStringLiteral("gsettings")));
        QVERIFY(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write("#!/bin/sh\necho " + answer + "\nexit " + QByteArray::number(code) + "\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tools.isValid());
        qputenv("PATH", m_tools.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void theAnswerSetsReducedMotion_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("reduced");
        // In order: each row starts from the one before.
        QTest::newRow("animations off") << QByteArray("false") << 0 << true;
        QTest::newRow("unknown answer") << QByteArray("maybe") << 0 << true;
        QTest::newRow("failed tool") << QByteArray("true") << 1 << true;
        QTest::newRow("animations on") << QByteArray("true") << 0 << false;
    }

    void theAnswerSetsReducedMotion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        QFETCH(bool, reduced);
        answerWith(answer, code);
        MotionSettings& settings = MotionSettings::instance();
        const bool before = settings.reducedMotion();
        QSignalSpy changed(&settings, &MotionSettings::reducedMotionChanged);
        settings.readDesktopSetting();
        QVERIFY(settings.readingDesktopSetting());
        QTRY_VERIFY_WITH_TIMEOUT(!settings.readingDesktopSetting(), 10000);
        QCOMPARE(settings.reducedMotion(), reduced);
        QCOMPARE(changed.size(), reduced != before ? 1 : 0);
    }

    void anExplicitChoiceStays()
    {
        answerWith("false", 0);
        MotionSettings& settings = MotionSettings::instance();
        settings.setReducedMotion(false);
        QSignalSpy changed(&settings, &MotionSettings::reducedMotionChanged);
        settings.readDesktopSetting();
        QVERIFY(!settings.readingDesktopSetting());
        QVERIFY(changed.isEmpty());
        QVERIFY(!settings.reducedMotion());
    }
};

QTEST_MAIN(TestKitMotionDesktop)
#include "test_kit_motion_desktop.moc"
