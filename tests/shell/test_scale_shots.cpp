// The main screens at the screen's pixel ratio (ctest runs this at 1, 1.5 and 2 through
// QT_SCALE_FACTOR): the sign-in, the Overview, the Catalogue, an article's details, the composer
// and the share dialog against the stand-in's demo workspace, each taken as a picture named with
// the ratio. What blurs, jags or cuts at a ratio above 1 is checked beside the pictures.
#include "api/data_paths.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "catalogue/article_card_photo.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_detail.h"
#include "catalogue/catalogue_section.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme_textile.h"
#include "kit/motion_transition.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/forms/order_form_entry.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/recipients/recipient_picker_state.h"
#include "sharing/share_dialog/share_dialog_screen.h"
#include "shell/entry_page.h"
#include "shell/sections.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/started_service.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kPatienceMs = 30000;

// The screen's ratio as a picture's name carries it: "1x", "1.5x", "2x".
QString ratioName()
{
    return QString::number(qApp->devicePixelRatio()) + QLatin1Char('x');
}

// The shown labels whose picture has fewer pixels than the screen gives it: drawn scaled up, blurred.
QStringList blurredPictures(QWidget& root)
{
    QStringList blurred;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        const QPixmap picture = label->pixmap();
        if (!picture.isNull() && picture.devicePixelRatio() < label->devicePixelRatioF())
            blurred << QStringLiteral("%1 in %2 at %3").arg(label->objectName(), label->parentWidget()->metaObject()->className())
                           .arg(picture.devicePixelRatio());
    }
    return blurred;
}

// Takes the picture once it stands still, and checks that no label's picture in it is blurred.
void stillShot(QWidget& widget, const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(stillForShot(widget), kPatienceMs);
    saveShot(widget, QStringLiteral("scale-%1-%2").arg(name, ratioName()));
    const QStringList blurred = blurredPictures(widget);
    QVERIFY2(blurred.isEmpty(), qPrintable(blurred.join(QStringLiteral("; "))));
}

// How much of a pixel the rail covers, between the page (0) and the rail's own colour (1).
qreal covered(QRgb pixel, QRgb page, QRgb rail)
{
    const auto sum = [](QRgb c) { return qreal(qRed(c) + qGreen(c) + qBlue(c)); };
    return std::clamp((sum(page) - sum(pixel)) / (sum(page) - sum(rail)), 0.0, 1.0);
}

// How far, in screen pixels, the drawn top-left corner of a rounded box on a light page strays
// from its true curve, measured row by row along the steeper part of the curve: a smooth edge
// stays well under a pixel, one cut by a mask of whole logical pixels does not.
qreal cornerStray(const QImage& image, QPointF origin, qreal radius)
{
    const int left = int(std::floor(origin.x()));
    const int end = int(std::floor(origin.x() + radius));
    const QRgb page = image.pixel(left, int(std::floor(origin.y())));
    qreal worst = 0;
    for (int y = int(std::ceil(origin.y() + radius * 0.3)); y < int(origin.y() + radius); ++y) {
        const QRgb rail = image.pixel(end, y);
        const qreal rise = radius - (y + 0.5 - origin.y());
        const qreal edge = origin.x() + radius - std::sqrt(radius * radius - rise * rise);
        qreal cover = 0;
        for (int x = left; x < end; ++x) cover += covered(image.pixel(x, y), page, rail);
        worst = std::max(worst, std::abs(cover - (end - edge)));
    }
    return worst;
}

// The pixels beyond the rounded top corners of a card's border (`box` in screen pixels, its
// corners of `radius` logical pixels) that are not the page's colour: ink of what the card holds.
int inkOutsideTopCorners(const QImage& image, const QRectF& box, qreal radius, QRgb page)
{
    const qreal ratio = image.devicePixelRatio();
    // The border is one logical pixel drawn on the box's edge: its curve ends half a pixel out from
    // its middle, and its smoothing half a screen pixel further.
    const qreal beyond = (radius + 0.5) * ratio + 0.5;
    const qreal inset = (0.5 + radius) * ratio;
    int ink = 0;
    for (int y = int(box.top()); y < int(box.top() + inset); ++y)
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const qreal across = std::max(box.left() + inset - (x + 0.5), (x + 0.5) - (box.right() - inset));
            const qreal down = box.top() + inset - (y + 0.5);
            if (across <= 0 || std::hypot(across, down) <= beyond) continue;
            const QRgb pixel = image.pixel(x, y);
            const int step = std::max({std::abs(qRed(pixel) - qRed(page)), std::abs(qGreen(pixel) - qGreen(page)),
                                       std::abs(qBlue(pixel) - qBlue(page))});
            if (step > 24) ++ink;
        }
    return ink;
}

}  // namespace

class TestScaleShots : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<Workspace> m_shell;
    Json m_snapshot;

    WorkspaceState& state() { return m_shell->state(); }
    SalesApi& api() { return m_demo->api(); }

    std::vector<Json> listed(const QString& path)
    {
        const auto answer = settle(api().call(path), kPatienceMs);
        return answer.ok() ? records(*answer.value, "items") : std::vector<Json>();
    }

    Json customerNamed(const QString& company)
    {
        for (const Json& row : listed(QStringLiteral("/customer-directory?q=") + company))
            if (textAt(row, "company") == company) return row;
        return Json();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        applyKitTheme();
        qInfo() << "pixel ratio" << qApp->devicePixelRatio();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const auto snapshot = settle(api().bootstrap(true), kPatienceMs);
        QVERIFY(snapshot.ok());
        m_snapshot = *snapshot.value;
        // The tour would stand over every picture.
        const QString folder = projectRoot() + QStringLiteral("/data/client/guides");
        QDir().mkpath(folder);
        QFile guide(folder + QLatin1Char('/') + WorkspaceState::guideKey(m_snapshot["user"]) + QStringLiteral(".json"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write(R"({"version":2,"skipped":true,"completed":[]})");
        guide.close();
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_shell = std::make_unique<Workspace>(api(), m_snapshot, hooks);
        m_shell->resize(1400, 900);
        m_shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    }

    void cleanupTestCase()
    {
        if (m_shell) m_shell->state().end();
        m_shell.reset();
        m_demo.reset();
        stopStartedService(m_home.path());
    }

    void signIn()
    {
        SalesApi::setOnlineServiceAddress(QString());
        EntryPage page(false);
        page.resize(1400, 860);
        page.show();
        // A first start on a fresh data root seeds and opens the workspace service; on a machine
        // that runs the sanitized services beside it, that alone has taken over a minute.
        QTRY_VERIFY2_WITH_TIMEOUT(!page.starting() && !page.signingIn(),
                                  qPrintable(QStringLiteral("still starting at %1: %2")
                                                 .arg(page.api().address(), page.errorText())),
                                  150000);
        stillShot(page, QStringLiteral("sign-in"));
    }

    void overview()
    {
        state().go(kOverviewSection);
        QTRY_VERIFY_WITH_TIMEOUT(!state().busy(), kPatienceMs);
        stillShot(*m_shell, QStringLiteral("overview"));
    }

    // The rail's rounded corner is as smooth on a dense screen as its painting: nothing cuts it
    // along whole logical pixels.
    void navigationCornerIsSmooth()
    {
        m_shell->resize(1400, 900);
        TextileSurface* rail = nullptr;
        for (TextileSurface* surface : m_shell->findChildren<TextileSurface*>())
            if (surface->isVisible() && surface->radius() > 0) rail = surface;
        QVERIFY(rail);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_shell), kPatienceMs);
        const QImage image = m_shell->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        QCOMPARE(ratio, qApp->devicePixelRatio());
        const QPointF origin = QPointF(rail->mapTo(m_shell.get(), QPoint(0, 0))) * ratio;
        const qreal stray = cornerStray(image, origin, rail->radius() * ratio);
        QVERIFY2(stray < 0.6, qPrintable(QStringLiteral("the corner strays %1 pixels from its curve").arg(stray)));
    }

    void catalogue()
    {
        state().go(kCatalogueSection);
        CatalogueBrowser* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = m_shell->findChild<CatalogueBrowser*>()) && page->state().loadedOnce()
                                     && !page->state().loading(),
                                 kPatienceMs);
        stillShot(*m_shell, QStringLiteral("catalogue"));
    }

    // A card's photo stops inside the card's rounded top corners on a dense screen too: no flecks
    // of it outside the border.
    void cardPhotosKeepInsideTheirCorners()
    {
        state().go(kCatalogueSection);
        std::vector<ArticleCardPhoto*> photos;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                photos.clear();
                for (ArticleCardPhoto* photo : m_shell->findChildren<ArticleCardPhoto*>())
                    if (photo->isVisible() && photo->tile()->placeholderText().isEmpty()) photos.push_back(photo);
                return !photos.empty();
            }(),
            kPatienceMs);
        // The bars above the cards may push the first row below the window: bring a photo's top
        // corners into view.
        for (QWidget* up = photos.front()->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(photos.front(), 0, Radius::hoverCard * 4);
                break;
            }
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_shell), kPatienceMs);
        const QImage image = m_shell->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The round jump buttons float over the cards: a corner under one shows the button.
        QList<QRectF> jumps;
        for (QToolButton* jump : m_shell->findChildren<QToolButton*>())
            if (jump->isVisible() && (jump->objectName().endsWith(QLatin1String("-go-to-bottom"))
                                      || jump->objectName().endsWith(QLatin1String("-go-to-top"))))
                jumps << QRectF(QPointF(jump->mapTo(m_shell.get(), QPoint(0, 0))) * ratio, QSizeF(jump->size()) * ratio);
        int measured = 0;
        for (ArticleCardPhoto* photo : photos) {
            const QRectF box(QPointF(photo->mapTo(m_shell.get(), QPoint(0, 0))) * ratio, QSizeF(photo->size()) * ratio);
            const QRectF corners(box.left() - 1, box.top(), box.width() + 1, (Radius::hoverCard + 1) * ratio);
            if (!QRectF(image.rect()).contains(corners)) continue;
            if (std::any_of(jumps.begin(), jumps.end(), [&](const QRectF& jump) { return jump.intersects(corners); })) continue;
            ++measured;
            // Beside the photo just under its corners, where the card's side is straight: inside the
            // picture also for a photo that the window's bottom edge cuts.
            const QRgb page = image.pixel(int(box.left()) - 1, int(corners.bottom()) - 1);
            const int ink = inkOutsideTopCorners(image, box, Radius::hoverCard, page);
            QVERIFY2(ink == 0, qPrintable(QStringLiteral("%1 pixels of the photo outside the card's corners").arg(ink)));
        }
        QVERIFY(measured > 0);
    }

    void articleDetails()
    {
        Json article;
        for (const Json& item : listed(QStringLiteral("/catalogue/items")))
            if (records(item, "photos").size() >= 2) {
                article = item;
                break;
            }
        QVERIFY(article.is_object());
        QPointer<CatalogueDetail> panel = new CatalogueDetail(api(), article, true, Json::object(), m_shell.get());
        panel->open();
        QTRY_VERIFY_WITH_TIMEOUT(panel->photoTile()->placeholderText().isEmpty(), kPatienceMs);
        stillShot(*panel->card(), QStringLiteral("article-details"));
        panel->done(QDialog::Rejected);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, kPatienceMs);
    }

    // A drop-down's list opens under the whole field, and where neither side of the field holds
    // every row it moves over the field instead of showing the few rows one side has room for.
    void dropDownListsShowTheirRows_data()
    {
        QTest::addColumn<qreal>("place");
        QTest::newRow("near the top") << 0.05;
        QTest::newRow("mid-screen") << 0.5;
    }

    void dropDownListsShowTheirRows()
    {
        QFETCH(qreal, place);
        const QRect screen = m_shell->screen()->availableGeometry();
        QStringList choices;
        for (int number = 1; number <= 10; ++number) choices << QStringLiteral("%1 days").arg(number * 15);
        QWidget window;
        window.setGeometry(screen);
        Dropdown* terms = dropdown(QStringLiteral("Payment terms"), choices.front(), choices, {}, &window);
        terms->setFixedWidth(220);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        terms->move(Space::xl, int((screen.height() - terms->height()) * place));
        QComboBox* combo = terms->comboBox();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QRect field(terms->frame()->mapToGlobal(QPoint(0, 0)), terms->frame()->size());
        const QRect shown = list->window()->geometry();
        const int rows = std::min(combo->count(), combo->maxVisibleItems());
        QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("the list stands off the screen")));
        QTRY_VERIFY2(list->viewport()->height() >= rows * list->sizeHintForRow(0),
                     qPrintable(QStringLiteral("%1 of %2 rows shown")
                                    .arg(list->viewport()->height() / list->sizeHintForRow(0)).arg(rows)));
        if (field.bottom() + shown.height() < screen.bottom())
            QVERIFY2(shown.top() > field.bottom(), qPrintable(QStringLiteral("the list covers the field")));
        saveShot(*list->window(), QStringLiteral("scale-drop-down-%1-%2").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')), ratioName()));
        combo->hidePopup();
    }

    void composer()
    {
        const std::vector<Json> articles = listed(QStringLiteral("/catalogue/items"));
        QVERIFY(articles.size() >= 2);
        const Json customer = customerNamed(QStringLiteral("Amritsar Cloth House"));
        QVERIFY(customer.is_object());
        OrderFormRequest request;
        request.articleIds = {textAt(articles[0], "id"), textAt(articles[1], "id")};
        request.initialCustomer = customer;
        request.me = m_snapshot["user"];
        auto outcome = track(openOrderForm(m_shell.get(), api(), request));
        OrderComposerHost* host = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((host = m_shell->findChild<OrderComposerHost*>()) && host->composer()
                                     && !host->composer()->state().busy() && host->composer()->state().form().lines.size() == 2,
                                 kPatienceMs);
        stillShot(*host, QStringLiteral("composer"));
        host->finish(false);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
    }

    void shareDialog()
    {
        const std::vector<Json> articles = listed(QStringLiteral("/catalogue/items"));
        QVERIFY(articles.size() >= 2);
        Json customer = customerNamed(QStringLiteral("Amritsar Cloth House"));
        QVERIFY(customer.is_object());
        customer["customerId"] = customer["id"];
        CatalogueShareSetup setup;
        setup.api = &api();
        for (const Json& article : {articles[0], articles[1]}) {
            setup.articleIds << textAt(article, "id");
            setup.articleLabels.insert(textAt(article, "id"), textAt(article, "name"));
        }
        setup.initialCustomer = customer;
        auto dialog = std::make_unique<CatalogueShareDialog>(std::move(setup), m_shell.get());
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->picker() && !dialog->picker()->state().loading()
                                     && dialog->picker()->state().total() > 0,
                                 kPatienceMs);
        stillShot(*dialog->card(), QStringLiteral("share-customers"));
        dialog->state().chooseCustomers();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->stageArea() != nullptr && !dialog->state().busy, kPatienceMs);
        stillShot(*dialog->card(), QStringLiteral("share-details"));
        // The chosen customer's chip has the row to itself: its whole text shows.
        auto* chip = dialog->findChild<ElidedText*>(QStringLiteral("recipient-chip-label"));
        QVERIFY(chip);
        QVERIFY(chip->text().startsWith(QStringLiteral("Amritsar Cloth House · primary")));
        QCOMPARE(chip->shownText(), chip->text());
    }
};

QTEST_MAIN(TestScaleShots)
#include "test_scale_shots.moc"
