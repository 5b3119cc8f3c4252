// Article and photo ids reach the service as one path segment each, whatever they hold.
#include "photos_barcodes/extra_photo_upload.h"
#include "photos_barcodes/photo_gallery.h"
#include "photos_barcodes/photo_publication_panel.h"
#include "support/dialog_fixture.h"
#include "support/solid_png.h"
#include "support/test_kit_support.h"

#include <QtTest>

namespace {

constexpr auto kAccess = "{'role':'owner','permissions':{'catalogue.photos':true,'catalogue.photo':true,"
                         "'catalogue.photo.delete':true,'tally.write':true}}";
// The id holds a blank, slashes, dots and a question mark. Put into a path raw, it would add
// segments and start a query; encoded, just the dots stay as they are.
const QString kArticleId = QStringLiteral("itm 7/../x?y");
const QString kArticleSegment = QStringLiteral("itm%207%2F..%2Fx%3Fy");

GalleryPrompts answering()
{
    GalleryPrompts prompts;
    prompts.label = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Navy"); };
    // False is an answer and not a refusal: the delete request is still sent, which the count of 2
    // in the test shows.
    prompts.confirmDelete = [](QString, bool) -> QCoro::Task<std::optional<bool>> { co_return false; };
    return prompts;
}

} // namespace

class TestPhotoPaths : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }
    void init() { openDialogWindow({900, 700}, kAccess); }
    void cleanup() { closeDialogWindow(); }

    void encodedSegments()
    {
        // The answers are scripted under the encoded paths, and the counts are read there too, so
        // a request that used the raw id would not be counted.
        const QString photos = QStringLiteral("/catalogue/items/") + kArticleSegment + QStringLiteral("/photos");
        const QString photo = photos + QStringLiteral("/p%2F2");
        m_routes->answer(photos, 200, R"({"photos":[]})");
        m_routes->answer(photo, 200, R"({"photos":[{"id":"p/2","version":"2","label":"Navy"}]})");
        m_routes->answer(QStringLiteral("/catalogue/photo-publications/") + kArticleSegment, 200, R"({"linked":true})");

        ExtraPhotoUpload upload(*m_api, kArticleId, {{QStringLiteral("a.png"), solidPng(Qt::red)}});
        QVERIFY(settle(upload.run({})).ok());
        QCOMPARE(m_routes->countOf(photos), 1);

        const Json article{{"id", us(kArticleId)}, {"name", "Kurta"}};
        MultiPhotoGalleryState gallery(*m_api, article, {Json{{"id", "p/2"}, {"version", "2"}}}, 0, {});
        QVERIFY(settle(gallery.renameCurrent(answering())).ok());
        QVERIFY(settle(gallery.deleteCurrent(answering())).ok());
        // One rename and one delete, both on the photo's own path, where "p/2" has become "p%2F2".
        QCOMPARE(m_routes->countOf(photo), 2);

        PhotoPublicationState publication(*m_api, kArticleId, QStringLiteral("1"), QStringLiteral("Kurta"), {});
        QVERIFY(settle(publication.refresh()).ok());
        // The flag comes from the body scripted for the encoded publication path, so it proves
        // that the answer was read from there.
        QVERIFY(publication.flag("linked"));
    }
};

QTEST_MAIN(TestPhotoPaths)
#include "test_photo_paths.moc"
