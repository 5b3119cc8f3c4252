// The start registers the bundled fonts on a worker while the window comes up; what it leaves
// behind is what the direct registration gives.
#include "api/data_paths.h"
#include "kit/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

class TestThemeBackgroundFonts : public QObject
{
    Q_OBJECT

private slots:
    void fontsRegisteredOnAWorkerAreThoseTheTextUses()
    {
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        const QFuture<bool> fonts = loadNabruFontsInBackground();
        applyThemeWithoutFonts(*qApp);
        QTRY_VERIFY_WITH_TIMEOUT(fonts.isFinished(), 30000);
        QVERIFY(fonts.result());
        // Asked again on this thread, the registration is not repeated and says the same.
        QVERIFY(loadNabruFonts());
        QVERIFY(loadDevanagariFont());

        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QString::fromLatin1(kFontFamily)));
        QVERIFY(families.contains(QString::fromLatin1(kDevanagariFamily)));
        for (const int weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold, Weight::heavy}) {
            const QFont font = nabruFont(TextSize::body, weight);
            QCOMPARE(QFontInfo(font).family(), QString::fromLatin1(kFontFamily));
        }
        // The application's font and style sheet are the theme's.
        QLabel label(QStringLiteral("Sign in to Nabru"));
        label.ensurePolished();
        QCOMPARE(QFontInfo(label.font()).family(), QString::fromLatin1(kFontFamily));
        QCOMPARE(qApp->styleSheet(), nabruTheme().styleSheet);
    }
};

QTEST_MAIN(TestThemeBackgroundFonts)
#include "test_theme_background_fonts.moc"
