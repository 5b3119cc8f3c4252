/*
 * Builds the row of controls that act on the Catalogue selection, showing those the user's rights
 * allow. Labels, counts and enabled states are read once from the browser state while building,
 * and nothing here listens for later changes, so a changed state needs a newly built bar. Click
 * handlers read the state afresh through a guarded pointer and do nothing once it is gone or
 * closed. The work itself is done by the state's own methods, apart from bulk edit, which opens
 * its dialog here and then reloads. Controls whose text holds a count keep room for the widest
 * one, so ticking does not shift the row.
 */
#include "catalogue/catalogue_selection_bar.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/bulk_edit_dialog.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <optional>

namespace {

constexpr int kAcross = 12;
constexpr int kDown = 8;
constexpr int kClassifyWidth = 170;
// The notice shown above this limit spells out the number 200, so change the text along with the
// constant.
constexpr qsizetype kOrderFormArticles = 200;
// Counts of up to three digits fit the room the bar keeps for them.
constexpr auto kWidestCount = "000";

QString countText(const char* pattern, qsizetype n)
{
    return QString::fromUtf8(pattern).arg(n);
}

// Fills every place marker with the widest count: "%1 selected · %2 outside this view" becomes
// "000 selected · 000 outside this view". The loop runs until no percent sign is left, so a
// pattern must not hold one that is not a marker.
QString widestText(const char* pattern)
{
    QString text = QString::fromUtf8(pattern);
    while (text.contains(u'%')) text = text.arg(QLatin1String(kWidestCount));
    return text;
}

QPushButton* actionButton(const QString& text, const QString& identity, QWidget* parent,
                          std::optional<CatalogueMark> mark = std::nullopt)
{
    QPushButton* button = outlinedButton(text, parent);
    button->setObjectName(identity);
    if (mark) button->setIcon(catalogueIcon(*mark, tone(Palette::primary)));
    return button;
}

// Selected ids that are not on the service page being shown.
qsizetype outsideThisView(const CatalogueBrowserState& state)
{
    QSet<QString> shown;
    for (const Json& record : state.items())
        if (const auto id = record.find("id"); id != record.end()) shown.insert(qs(jsonText(*id)));
    qsizetype outside = 0;
    for (const QString& id : state.selection().ids) outside += shown.contains(id) ? 0 : 1;
    return outside;
}

// Key and label of every audience an article can be given, in the catalogue's order.
std::vector<std::pair<QString, QString>> classifiableAudiences(const CatalogueBrowserState& state)
{
    std::vector<std::pair<QString, QString>> audiences;
    for (const auto& [key, label] : state.audiences().items()) {
        const QString id = qs(key);
        // The "all" entry serves the filter and is not something an article can be classified as.
        if (id == QLatin1String(kAllFilterKey)) continue;
        const QString text = qs(jsonText(label));
        // An audience without a label shows its key, so the list has no blank entry.
        audiences.emplace_back(id, text.isEmpty() ? id : text);
    }
    return audiences;
}

// The dropdown works with labels while the state keeps keys, so the handler looks the chosen label
// up again. It holds its own copy of the pairs because the local list is gone by the time a choice
// is made.
QWidget* classifyChoice(CatalogueBrowserState& state, QWidget* parent)
{
    const auto audiences = classifiableAudiences(state);
    QStringList labels;
    // Stays without a value when the state's audience is not in the list, so no label is passed as
    // the current one.
    std::optional<QString> current;
    for (const auto& [key, label] : audiences) {
        labels << label;
        if (key == state.classifyAudience()) current = label;
    }
    const QPointer<CatalogueBrowserState> guarded(&state);
    auto* choice = dropdown(QStringLiteral("Classify as"), current, labels, [guarded, audiences](const QString& label) {
        if (!guarded || guarded->closed()) return;
        for (const auto& [key, text] : audiences) {
            if (text != label) continue;
            guarded->setClassifyAudience(key);
            return;
        }
    }, parent);
    choice->setObjectName(QStringLiteral("catalogue-classify-as"));
    choice->setFixedWidth(kClassifyWidth);
    return choice;
}

// Both pointers are taken by value and guarded, as the page or the state can vanish while the
// dialog is open. The selected rows are gathered before the dialog opens, so ticking done later
// does not alter what is edited.
QCoro::Task<void> bulkEdit(QPointer<CatalogueBrowserState> state, QPointer<QWidget> page)
{
    if (!state || state->closed() || state->loading() || !page) co_return;
    BulkEditInput input;
    input.articles = state->selectedRows();
    input.categories = state->categories();
    for (const auto& [key, label] : state->audiences().items()) input.audiences.emplace_back(qs(key), qs(jsonText(label)));
    const bool saved = co_await showCatalogueBulkEdit(state->api(), std::move(input), page);
    // A dialog closed without saving changes nothing, so there is no reload.
    if (!saved || !state || state->closed()) co_return;
    // The page's rows come first, then the rest of the workspace, with a new check between them
    // because the first wait may outlive the state.
    co_await state->load();
    if (!state || state->closed()) co_return;
    co_await state->refreshWorkspace();
}

}  // namespace

QWidget* catalogueSelectionBar(CatalogueBrowserState& state, QWidget* page, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("catalogue-selection-bar"));
    auto* row = new WrapRow(kAcross, kDown, bar);
    const auto& selection = state.selection();
    const qsizetype n = selection.ids.size();
    // Actions on the selection need at least one ticked article and no load in progress. The
    // handlers or the methods they call test for loading again, since it may have started after
    // the bar was built.
    const bool canAct = !state.loading() && n > 0;
    const QPointer<CatalogueBrowserState> guarded(&state);
    const QPointer<QWidget> opener(page);

    auto* selectPage = actionButton(QStringLiteral("Select this page"), QStringLiteral("catalogue-select-page"), bar);
    selectPage->setEnabled(!state.loading());
    // The bar is the connection's context, so the connection ends with the bar; the guarded
    // pointer covers the state's own end.
    QObject::connect(selectPage, &QPushButton::clicked, bar, [guarded] {
        if (guarded && !guarded->closed()) guarded->selectThisPage();
    });
    row->addWidget(selectPage);

    const char* selectedOnlyText = selection.selectedOnly ? "All items - %1 selected" : "Selected only (%1)";
    auto* selectedOnly = chipButton(countText(selectedOnlyText, n), bar);
    // Room is measured from the wording in use, since "All items - 000 selected" and "Selected
    // only (000)" differ in width.
    row->keepRoomFor(selectedOnly, widestText(selectedOnlyText));
    selectedOnly->setObjectName(QStringLiteral("catalogue-selected-only"));
    selectedOnly->setChecked(selection.selectedOnly);
    QObject::connect(selectedOnly, &QPushButton::clicked, bar, [guarded] {
        if (guarded && !guarded->closed()) guarded->toggleSelectedOnly();
    });
    row->addWidget(selectedOnly);

    constexpr auto countsText = "%1 selected · %2 outside this view";
    // The count of articles outside the view makes sense beside the loaded page, so it is left out
    // in the "Selected only" view and when nothing is ticked.
    const bool countsShown = n > 0 && !selection.selectedOnly;
    // Without a count its room stays kept by a hidden twin of the widest one.
    auto* counts = caption(countsShown ? QString::fromUtf8(countsText).arg(n).arg(outsideThisView(state))
                                       : widestText(countsText), bar);
    // The hidden twin has a name of its own, so a lookup of the count by name does not find the
    // placeholder.
    counts->setObjectName(countsShown ? QStringLiteral("catalogue-selection-count")
                                      : QStringLiteral("catalogue-selection-count-room"));
    // One line: a wrapped count reads as two controls in the row.
    counts->setWordWrap(false);
    counts->setVisible(countsShown);
    row->addWidget(counts);
    row->keepRoomFor(counts, widestText(countsText));

    auto* clear = actionButton(QStringLiteral("Clear selection"), QStringLiteral("catalogue-clear-selection"), bar);
    QObject::connect(clear, &QPushButton::clicked, bar, [guarded] {
        if (guarded && !guarded->closed()) guarded->clearSelection();
    });
    row->addWidget(clear);

    if (state.canShare()) {
        auto* share = actionButton(countText("Share %1 selected", n), QStringLiteral("catalogue-share-selected"),
                                   bar, CatalogueMark::Share);
        row->keepRoomFor(share, widestText("Share %1 selected"));
        share->setEnabled(canAct);
        // No test for loading here: shareSelected itself refuses during a load, with an empty
        // selection or without the right to share.
        QObject::connect(share, &QPushButton::clicked, bar, [guarded, opener] {
            if (guarded && !guarded->closed() && opener) guarded->shareSelected(opener);
        });
        row->addWidget(share);
    }

    if (state.can(Right::catalogueBulkEdit, Unloaded::refused)) {
        auto* edit = actionButton(countText("Bulk edit (%1)", n), QStringLiteral("catalogue-bulk-edit"), bar,
                                  CatalogueMark::NoteEdit);
        row->keepRoomFor(edit, widestText("Bulk edit (%1)"));
        edit->setEnabled(canAct);
        QObject::connect(edit, &QPushButton::clicked, bar, [guarded, opener] { bulkEdit(guarded, opener); });
        row->addWidget(edit);
    }

    if (state.can(Right::catalogueArchive, Unloaded::refused)) {
        // In the archive view the same button restores. The handler passes the opposite of the
        // current mode, so archive mode sends archived as false.
        const bool restore = state.archiveMode();
        const char* archiveText = restore ? "Restore (%1)" : "Archive (%1)";
        auto* archive = actionButton(countText(archiveText, n), QStringLiteral("catalogue-archive-selected"), bar,
                                     restore ? CatalogueMark::Unarchive : CatalogueMark::ArchiveBox);
        row->keepRoomFor(archive, widestText(archiveText));
        archive->setEnabled(canAct);
        QObject::connect(archive, &QPushButton::clicked, bar, [guarded] {
            // The loading test is needed here, because toggleArchiveIds refuses a second archive
            // request but does not look at other loads.
            if (!guarded || guarded->closed() || guarded->loading()) return;
            guarded->toggleArchiveIds(guarded->selection().ids, !guarded->archiveMode());
        });
        row->addWidget(archive);
    }

    // Besides the right, this needs an opener to have been set; without one there is no form to
    // hand the articles to.
    if (state.can(Right::ordersCreate, Unloaded::refused) && state.orderFormOpener()) {
        auto* order = actionButton(QStringLiteral("Create / add to order form"), QStringLiteral("catalogue-order-form"), bar,
                                   CatalogueMark::DocumentPlus);
        order->setEnabled(canAct);
        QObject::connect(order, &QPushButton::clicked, bar, [guarded, opener] {
            if (!guarded || guarded->closed() || guarded->loading() || !opener) return;
            const QStringList ids = guarded->selection().ids;
            // Exactly 200 articles still go through; 201 bring the notice, and the selection stays
            // as it is so the user can untick some.
            if (ids.size() > kOrderFormArticles) {
                emit guarded->notice(QStringLiteral("An order form holds up to 200 articles. Choose up to 200 for this form."));
                return;
            }
            guarded->orderFormOpener()(opener, ids);
        });
        row->addWidget(order);
    }

    if (state.canClassify()) {
        row->addWidget(classifyChoice(state, bar));
        auto* classify = filledButton(countText("Classify stock groups of %1 selected", n), bar);
        row->keepRoomFor(classify, widestText("Classify stock groups of %1 selected"));
        classify->setObjectName(QStringLiteral("catalogue-classify"));
        classify->setEnabled(canAct);
        QObject::connect(classify, &QPushButton::clicked, bar, [guarded] {
            // classify() itself tests just for a closed page, so a running load has to be caught
            // here.
            if (!guarded || guarded->closed() || guarded->loading()) return;
            guarded->classify(guarded->selectedRows(), guarded->classifyAudience());
        });
        row->addWidget(classify);
    }
    return bar;
}
