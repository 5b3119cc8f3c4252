// Opening the gallery of an article with twelve photos, all already in the photo cache: the time
// from the request to open until its first photo is drawn. Aim: 100 ms.
#include "api/values.h"
#include "bench_support.h"
#include "photos_barcodes/extra_photo_upload.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/photo_gallery.h"
#include "support/signed_in_demo.h"
#include "support/solid_png.h"

#include <QStackedWidget>

namespace {

constexpr auto kArticle = "itm-0005";
constexpr int kRounds = 9;

// Walks from the window down to the current page's thumb on every call, because each round opens
// the gallery anew and no pointer can be kept. Any missing step counts as not drawn yet, so it can
// be polled from the moment the gallery is requested.
bool firstDrawn(QWidget& window)
{
    auto* gallery = window.findChild<MultiPhotoGalleryDialog*>();
    auto* pages = gallery ? gallery->findChild<QStackedWidget*>(QStringLiteral("gallery-pages")) : nullptr;
    auto* thumb = pages && pages->currentWidget() ? pages->currentWidget()->findChild<ItemPhotoThumb*>() : nullptr;
    return thumb && thumb->shown() == ItemPhotoThumb::Shown::photo;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    applyTheme(app);
    SignedInDemo demo;
    if (!demo.signIn(true)) {
        std::cerr << qPrintable(demo.failure()) << "\n";
        return 1;
    }
    SalesApi& api = demo.api();
    const QString photos = QStringLiteral("/catalogue/items/%1/photos").arg(QLatin1String(kArticle));
    std::vector<PickedFile> files;
    // The red channel runs from 0 to 220 in steps of 20, so the twelve pictures differ and none
    // can stand for another.
    for (int i = 0; i < 12; ++i) files.push_back({QStringLiteral("colour-%1.png").arg(i), solidPng(QColor(20 * i, 90, 140), {1200, 1600})});
    ExtraPhotoUpload upload(api, QString::fromLatin1(kArticle), std::move(files));
    // The upload has to settle before the list is requested, as that list supplies the entries the
    // gallery opens with.
    const auto stored = settle(upload.run({}));
    const auto listed = settle(api.call(photos));
    if (!stored.ok() || !listed.ok()) {
        std::cerr << "could not add the photos\n";
        return 1;
    }
    std::vector<Json> entries = records(*listed.value, "photos");
    const Json article{{"id", kArticle}, {"name", "Benchmark article"}};

    QWidget window;
    window.resize(1400, 900);
    window.show();
    std::vector<double> samples;
    // The `<=` gives ten rounds for nine samples, since round 0 is not kept.
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto open = track(openGallery(&window, api, true, article, {}, entries));
        bench::spin([&window] { return firstDrawn(window); }, "the first photo");
        // The first round fills the caches; the others are measured.
        if (round > 0) samples.push_back(bench::msSince(timer));
        // The gallery is certain to exist here because `firstDrawn` has just found it. The wait
        // that follows lets its task finish before the next round looks for a gallery under the
        // same window.
        window.findChild<MultiPhotoGalleryDialog*>()->reject();
        bench::spin([&open] { return open->done; }, "the gallery to close");
    }
    const auto figures = bench::spread(samples);
    std::cout << "gallery of " << entries.size() << " photos, first photo from the cache: median " << figures.median
              << " ms, max " << figures.max << " ms (aim 100 ms)\n";
    return 0;
}
