// Where the catalogue hands over to sharing: the share dialog for the selection and the audience
// manager behind the Audience filter.
#include "catalogue/catalogue_browser_state.h"

#include "api/sales_api.h"
#include "sharing/recipients/audience_manager.h"
#include "sharing/share_dialog/share_dialog.h"

#include <QPointer>

namespace {

constexpr int kSelectedPageSize = 48;

// Sent cards leave the selection with their ticked photos; their records stay cached, as after
// unticking.
void dropShared(CatalogueBrowserState& state, const QStringList& ids)
{
    CatalogueSelection& selection = state.selection();
    for (const QString& id : ids) {
        selection.ids.removeAll(id);
        selection.photosByProduct.erase(us(id));
    }
    // The "Selected only" view stays on a page that still holds articles.
    const int lastPage = std::max(0, int((selection.ids.size() - 1) / kSelectedPageSize));
    selection.selectedPage = std::min(selection.selectedPage, lastPage);
    emit state.changed();
}

void takeBackUnfinished(CatalogueBrowserState& state, const QStringList& ids)
{
    CatalogueSelection& selection = state.selection();
    for (const QString& id : ids)
        if (!id.isEmpty() && !selection.ids.contains(id)) selection.ids.append(id);
    emit state.changed();
}

}  // namespace

CatalogueShareSetup CatalogueBrowserState::shareSetup()
{
    CatalogueShareSetup setup;
    setup.api = &m_api;
    setup.articleIds = m_selection.ids;
    for (const auto& [id, record] : m_selection.records.items()) {
        const auto name = record.find("name");
        setup.articleLabels.insert(qs(id), name == record.end() ? QString() : qs(jsonText(*name)));
    }
    const Json photos = validSelectedPhotosForShare();
    for (const auto& [id, ticked] : photos.items()) {
        QStringList photoIds;
        for (const Json& photo : ticked) photoIds << qs(jsonText(photo));
        setup.selectedPhotos.insert(qs(id), photoIds);
    }
    setup.priceFormat = QStringLiteral("plain");
    const QPointer<CatalogueBrowserState> self(this);
    setup.onConfirmed = [self](QStringList ids) {
        if (self && !self->closed() && !ids.isEmpty()) dropShared(*self, ids);
    };
    setup.onUnfinished = [self](QStringList ids) {
        if (self && !self->closed() && !ids.isEmpty()) takeBackUnfinished(*self, ids);
    };
    return setup;
}

QCoro::Task<void> CatalogueBrowserState::shareSelected(QWidget* page)
{
    if (m_closed || m_loading || m_selection.ids.isEmpty() || !page || !canShare()) co_return;
    const ShareDialogOpener opener = m_shareDialogOpener ? m_shareDialogOpener : ShareDialogOpener(openCatalogueShareDialog);
    CatalogueShareSetup setup = shareSetup();
    // Nothing reloads when the dialog closes: its own operations kept the selection current.
    co_await opener(page, std::move(setup));
}

QCoro::Task<void> CatalogueBrowserState::audienceSettings(QWidget* page)
{
    if (m_closed || !page || !canClassify()) co_return;
    const QPointer<CatalogueBrowserState> self(this);
    const AudienceDeleted onDeleted = [self](const QString& deleted, const QString& replacement) {
        if (self && !self->closed()) self->audienceDeleted(deleted, replacement);
    };
    co_await manageAudiences(page, m_api, onDeleted);
    if (!self || self->closed()) co_return;
    co_await load();
}
