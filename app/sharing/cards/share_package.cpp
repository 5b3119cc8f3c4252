#include "sharing/cards/share_package.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_contents.h"
#include "sharing/cards/share_fonts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QUuid>

#include <unistd.h>

namespace {

constexpr auto kSharesFolder = "/outputs/catalogue-shares";
constexpr auto kPreparing = "preparing-";
const QString kColourPhotoLabel = QStringLiteral("Colour / Photo");

// One file of the package in writing order: its bytes, or the card it waits for.
struct PackageFile
{
    QString name;
    QByteArray bytes;
    int card = -1;
};

struct CardJob
{
    Json record;
    std::optional<QByteArray> photo;
};

ApiException writeFailure(const QString& name, const QString& reason)
{
    return ApiException(QStringLiteral("The sharing package could not be written (%1: %2).").arg(name, reason));
}

// Written whole and on the disk before the next file starts; never over an existing file.
void writeWhole(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw writeFailure(name, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw writeFailure(name, reason);
    }
    if (::fsync(file.handle()) != 0) throw writeFailure(name, QString::fromLocal8Bit(strerror(errno)));
    file.close();
    if (file.error() != QFileDevice::NoError) throw writeFailure(name, file.errorString());
}

// The root with its parents, and a fresh temporary folder in it.
QString makePreparingFolder()
{
    const QString root = projectRoot() + QLatin1String(kSharesFolder);
    if (!QDir().mkpath(root))
        throw ApiException(QStringLiteral("The sharing folder could not be created: %1").arg(QDir::toNativeSeparators(root)));
    const QString name = QLatin1String(kPreparing) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir(root).mkdir(name))
        throw ApiException(QStringLiteral("The sharing folder could not be created: %1").arg(QDir::toNativeSeparators(root)));
    return root + QLatin1Char('/') + name;
}

void removePreparingFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists()) return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!dir.remove(name)) throw ApiException(QStringLiteral("A half-written sharing package could not be removed: %1").arg(QDir::toNativeSeparators(folder)));
    if (!dir.removeRecursively())
        throw ApiException(QStringLiteral("A half-written sharing package could not be removed: %1").arg(QDir::toNativeSeparators(folder)));
}

QString finishPackage(const QString& folder)
{
    const QString root = QFileInfo(folder).path();
    QString suffix = QFileInfo(folder).fileName();
    suffix.remove(0, int(qstrlen(kPreparing)));
    const QString name = QStringLiteral("Catalogue-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(suffix);
    if (!QDir(root).rename(QFileInfo(folder).fileName(), name))
        throw ApiException(QStringLiteral("The sharing package could not be finished in %1.").arg(QDir::toNativeSeparators(root)));
    return root + QLatin1Char('/') + name;
}

// The card of photo j of an article: the photo's identity and, for one of several labelled
// photos, its label as a last detail.
Json cardRecord(const ShareContentArticle& article, const ShareContentPhoto& photo)
{
    Json record = article.entry;
    record["photoId"] = us(photo.photoId);
    record["photoVersion"] = photo.version.is_null() ? article.entry.value("photoVersion", Json()) : photo.version;
    const QString label = photoLabelShown(article, photo);
    if (!label.isEmpty()) {
        Json details = article.entry.contains("details") && article.entry["details"].is_array() ? article.entry["details"]
                                                                                               : Json::array();
        details.push_back({{"label", us(kColourPhotoLabel)}, {"value", us(label)}});
        record["details"] = std::move(details);
    }
    return record;
}

// Every file of the package in the order it is written; cards refer to `jobs`.
std::vector<PackageFile> packagePlan(const std::vector<ShareContentArticle>& articles, bool cards,
                                     std::optional<QByteArray> pdf, std::vector<CardJob>& jobs)
{
    std::vector<PackageFile> files;
    if (pdf) files.push_back({QStringLiteral("Catalogue.pdf"), std::move(*pdf)});
    QStringList captions;
    for (const auto& article : articles) captions << article.caption;
    files.push_back({QStringLiteral("Captions.txt"), captions.join(QStringLiteral("\n\n")).toUtf8()});
    for (const auto& article : articles) {
        const QString stem = articleStem(article.number);
        files.push_back({stem + QStringLiteral(".txt"), article.caption.toUtf8()});
        if (article.photos.empty() && cards) {
            jobs.push_back({article.entry, std::nullopt});
            files.push_back({stem + QStringLiteral("-card.png"), {}, int(jobs.size()) - 1});
        }
        for (std::size_t j = 0; j < article.photos.size(); ++j) {
            const auto& photo = article.photos[j];
            const QString photoStem = j == 0 ? stem : stem + QStringLiteral("-%1").arg(j + 1);
            if (cards) {
                jobs.push_back({cardRecord(article, photo), photo.bytes});
                files.push_back({photoStem + QStringLiteral("-card.png"), {}, int(jobs.size()) - 1});
            }
            files.push_back({photoStem + QLatin1Char('.') + photoExtension(photo.bytes), photo.bytes});
        }
    }
    return files;
}

// Cards are drawn a few at a time on workers while the cache stays here: the hits come from it
// at once, the rest are drawn side by side and kept in card order, as one after the other would.
QCoro::Task<void> drawCards(std::vector<PackageFile*> waiting, const std::vector<CardJob>& jobs,
                            CatalogueCardRenderer& renderer)
{
    std::vector<std::string> keys;
    std::vector<std::size_t> missing;
    std::vector<QCoro::Task<QByteArray>> drawing;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const CardJob& job = jobs[waiting[i]->card];
        keys.push_back(CatalogueCardRenderer::cacheKey(job.record, job.photo));
        if (auto hit = renderer.cached(keys.back())) {
            waiting[i]->bytes = *hit;
            continue;
        }
        missing.push_back(i);
        drawing.push_back(renderCatalogueCard(job.record, job.photo));
    }
    // Every drawing is awaited, also after a failure, so none is left running behind the clean-up.
    std::exception_ptr failure;
    for (std::size_t k = 0; k < drawing.size(); ++k) {
        try {
            QByteArray bytes = co_await std::move(drawing[k]);
            renderer.countDrawn();
            if (failure) continue;
            renderer.keep(keys[missing[k]], bytes);
            waiting[missing[k]]->bytes = std::move(bytes);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> writeFiles(QString folder, std::vector<PackageFile> files)
{
    auto job = [folder = std::move(folder), files = std::move(files)] {
        const QDir dir(folder);
        for (const auto& file : files) writeWhole(dir, file.name, file.bytes);
        return true;
    };
    co_await offThread(std::move(job));
}

QCoro::Task<void> fillPackage(QString folder, std::vector<PackageFile> files, std::vector<CardJob> jobs,
                              std::shared_ptr<CatalogueCardRenderer> renderer)
{
    // At most one card per worker waits in memory; the rest of the package follows in turn.
    const int cardsAtOnce = std::max(2, QThreadPool::globalInstance()->maxThreadCount());
    std::size_t next = 0;
    while (next < files.size()) {
        std::vector<PackageFile> batch;
        std::vector<PackageFile*> waiting;
        int cards = 0;
        for (; next < files.size(); ++next) {
            if (files[next].card >= 0 && cards == cardsAtOnce) break;
            batch.push_back(std::move(files[next]));
            if (batch.back().card >= 0) ++cards;
        }
        for (auto& file : batch)
            if (file.card >= 0) waiting.push_back(&file);
        if (!waiting.empty()) co_await drawCards(std::move(waiting), jobs, *renderer);
        co_await writeFiles(folder, std::move(batch));
    }
}

QCoro::Task<QString> onWorker(QString (*step)(const QString&), QString argument)
{
    auto job = [step, argument = std::move(argument)] { return step(argument); };
    co_return co_await offThread(std::move(job));
}

QString prepareFolder(const QString&) { return makePreparingFolder(); }
QString cleanUp(const QString& folder)
{
    removePreparingFolder(folder);
    return folder;
}

}  // namespace

QCoro::Task<QString> exportCatalogueShare(Json share, SharePhotoBytes photos, bool cards, bool pdf,
                                          std::shared_ptr<CatalogueCardRenderer> renderer)
{
    // Nothing is created before the share, its numbers and its photos are checked and the PDF is made.
    const std::vector<ShareContentArticle> articles = approvedShareArticles(share, photos);
    if (cards && !renderer) renderer = std::make_shared<CatalogueCardRenderer>();
    if (cards) co_await prepareShareFonts();
    std::optional<QByteArray> pdfBytes;
    if (pdf) pdfBytes = co_await catalogueSharePdfBytes(share, photos);

    std::vector<CardJob> jobs;
    std::vector<PackageFile> files = packagePlan(articles, cards, std::move(pdfBytes), jobs);

    const QString folder = co_await onWorker(prepareFolder, QString());
    std::exception_ptr failure;
    try {
        co_await fillPackage(folder, std::move(files), std::move(jobs), renderer);
        co_return co_await onWorker(finishPackage, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    // A clean-up that fails reports itself in place of the first failure.
    co_await onWorker(cleanUp, folder);
    std::rethrow_exception(failure);
}
