// Guide anchors: marking, and finding the one anchor of an id that is on screen.
#include "support/test_kit_support.h"

#include "kit/guide_anchor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

class TestKitAnchor : public QObject
{
    Q_OBJECT

private slots:
    void findsTheShownAnchor()
    {
        QWidget area;
        auto* column = new QVBoxLayout(&area);
        auto* search = GuideAnchor::mark(new QLineEdit, QStringLiteral("search"));
        auto* pages = new QStackedWidget;
        auto* first = new QWidget;
        auto* second = new QWidget;
        auto* hiddenFilters = GuideAnchor::mark(new QPushButton(QStringLiteral("Filters"), first), QStringLiteral("filters"));
        pages->addWidget(first);
        pages->addWidget(second);
        auto* newLead = GuideAnchor::mark(new QPushButton(QStringLiteral("New lead")), QStringLiteral("new-lead"));
        column->addWidget(search);
        column->addWidget(pages);
        column->addWidget(newLead);
        area.resize(400, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QCOMPARE(GuideAnchor::idOf(search), QStringLiteral("search"));
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("search")), search);
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("filters")), hiddenFilters);
        QCOMPARE(*GuideAnchor::boundsIn(&area, QStringLiteral("search")), search->geometry());
        QCOMPARE(GuideAnchor::all(&area).size(), 3);

        // A control on a page behind another, a hidden one and a missing one give no anchor.
        pages->setCurrentIndex(1);
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("filters")), nullptr);
        newLead->hide();
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("new-lead")), nullptr);
        QVERIFY(!GuideAnchor::boundsIn(&area, QStringLiteral("new-lead")));
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("order-module-tabs")), nullptr);

        // An anchor outside the area is not its anchor; removing the mark removes it.
        QWidget elsewhere;
        GuideAnchor::markWidget(&elsewhere, QStringLiteral("stats"));
        elsewhere.show();
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("stats")), nullptr);
        GuideAnchor::markWidget(search, QString());
        QCOMPARE(GuideAnchor::find(&area, QStringLiteral("search")), nullptr);
    }
};

QTEST_MAIN(TestKitAnchor)
#include "test_kit_anchor.moc"
