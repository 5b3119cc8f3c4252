/*
 * Builds the item part of the order composer: a barcode field, an article search with its results,
 * and one card per order line. Typing and clicks go to OrderComposerState, whose changed signal
 * leads back to refresh, which brings the widgets in line with the state. Result rows, the banner
 * and the cards are rebuilt only when they differ from what was last shown. The state's field
 * texts win over the widgets' and are written back with signals blocked, so they do not count as
 * typing. Return in the search can leave a wish for a single match, which a later refresh settles
 * once the search is done.
 */
#include "orders/composer/order_item_area.h"

#include "api/sales_api.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_search_field.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_panel.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_composer_screen_marks.h"
#include "orders/composer/order_item_area_state.h"
#include "orders/composer/order_line_card.h"
#include "orders/composer/order_line_card_model.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The limit for the whole results box. syncResults takes off the head and the load button to find
// what is left for the list.
constexpr int kMostResultsHeight = 340;
constexpr int kPhotoSize = 38;
constexpr qreal kPhotoRadius = 8;
constexpr int kAddMark = 22;
constexpr int kProgressMark = 14;
constexpr int kEmptyMark = 30;
constexpr qreal kLineHeight = 1.35;

// The mark lets mouse events through, so a click on it reaches the row it lies on.
QLabel* markLabel(const QIcon& icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* smallText(const QString& text, const QColor& color, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, color, nabruFont(TextSize::small, weight), kLineHeight);
    return label;
}

// The rows' ground: the application's style sheet keeps palettes from scroll areas, so it paints.
class WhiteLayer : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tone(Palette::surface)); }
};

// The kit's search field with the given mark in front.
FieldFrame* entryField(const QString& label, const QString& hint, const QIcon& mark, QLineEdit*& edit, QWidget* parent)
{
    // The line edit goes back through the reference parameter, so the caller's member is set by
    // the time its signals are connected.
    const SearchField field = magnifierSearchField(label, mark, Size::mark, parent);
    edit = field.edit;
    edit->setPlaceholderText(hint);
    return field.frame;
}

void setShown(QWidget* widget, bool shown)
{
    // isVisible would also be false while a parent is hidden, so the widget's own hidden flag is
    // compared. setVisible then runs only on a real change.
    if (widget->isHidden() == shown) widget->setVisible(shown);
}

} // namespace

OrderItemArea::OrderItemArea(OrderComposer& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("composer-item-area"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::ml);
    m_entry = buildEntry();
    column->addWidget(m_entry);
    // Holds one banner at most; syncBanner fills and empties it.
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);

    auto* emptyBody = new QWidget;
    auto* emptyRow = new QHBoxLayout(emptyBody);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(Space::ml);
    emptyRow->addWidget(markLabel(composerIcon(ComposerMark::AddList, tone(Palette::muted)), kEmptyMark, emptyBody),
                        0, Qt::AlignTop);
    auto* emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(Space::xxs);
    auto* emptyTitle = bodyText(QStringLiteral("No items added yet."), emptyBody);
    emptyTitle->setFont(nabruFont(TextSize::body, Weight::bold));
    emptyTitle->setObjectName(QStringLiteral("composer-items-empty-title"));
    auto* emptyCaption = caption(QStringLiteral("Scan a barcode, search an item code/name above, or browse catalogue "
                                                "articles to add sizes and colours."),
                                 emptyBody);
    emptyCaption->setWordWrap(true);
    emptyTexts->addWidget(emptyTitle);
    emptyTexts->addWidget(emptyCaption);
    emptyRow->addLayout(emptyTexts, 1);
    m_empty = new Panel(emptyBody, {.padding = Space::l});
    m_empty->setObjectName(QStringLiteral("composer-items-empty"));
    column->addWidget(m_empty);

    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(Space::sm);
    column->addLayout(m_cardColumn);

    connect(&m_state, &OrderComposerState::changed, this, &OrderItemArea::refresh);
    connect(&m_state, &OrderComposerState::fieldFocusReleased, this, [this] {
        m_scanEdit->clearFocus();
        m_searchEdit->clearFocus();
    });
    connect(&screen, &OrderComposer::widthClassChanged, this, &OrderItemArea::refresh);
    // Comes last, since it works on the entry, the empty panel and the layouts made above.
    refresh();
}

// The search field is made before buildResults is called, because the results' key list takes
// m_searchEdit as its entry.
QWidget* OrderItemArea::buildEntry()
{
    auto* entry = new QWidget(this);
    entry->setObjectName(QStringLiteral("composer-entry"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);

    auto* controls = new QWidget(entry);
    auto* row = new WrapRow(Space::m, Space::sm, controls);
    row->setContentsMargins(0, 0, 0, 0);

    m_scanFrame = entryField(QStringLiteral("Scan barcode / SKU"), QStringLiteral("USB / Bluetooth / Camera"),
                             composerIcon(ComposerMark::QrCode, tone(Palette::muted)), m_scanEdit, controls);
    m_scanFrame->setObjectName(QStringLiteral("composer-scan-box"));
    m_scanEdit->setObjectName(QStringLiteral("composer-scan"));
    m_lookup = iconButton(composerIcon(ComposerMark::Forward, tone(Palette::primary)),
                          QStringLiteral("Lookup barcode / SKU"), m_scanFrame);
    m_lookup->setObjectName(QStringLiteral("composer-scan-lookup"));
    m_lookup->setAccessibleName(QStringLiteral("Lookup barcode / SKU"));
    m_scanFrame->setTrailing(m_lookup);
    connect(m_scanEdit, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.scanFieldChanged(text); });
    connect(m_scanEdit, &QLineEdit::returnPressed, this, [this] { m_state.lookupAndAddBarcode(m_scanEdit->text()); });
    connect(m_lookup, &QToolButton::clicked, this, [this] {
        if (!m_state.search().scanBusy) m_state.lookupAndAddBarcode(m_scanEdit->text());
    });
    row->addWidget(m_scanFrame);

    m_searchFrame = entryField(QStringLiteral("Quick add by article / code / colour"), QString(),
                               catalogueIcon(CatalogueMark::Magnifier, tone(Palette::muted)), m_searchEdit, controls);
    m_searchFrame->setObjectName(QStringLiteral("composer-search-box"));
    m_searchEdit->setObjectName(QStringLiteral("composer-search"));
    m_clearSearch = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear search"), m_searchFrame);
    m_clearSearch->setObjectName(QStringLiteral("composer-search-clear"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    // The field keeps its height while the clear button is away, level with the barcode field.
    QSizePolicy keep = m_clearSearch->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clearSearch->setSizePolicy(keep);
    m_searchFrame->setTrailing(m_clearSearch);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // New text withdraws an earlier Return. Otherwise a single match for the changed text
        // would be added without being asked for.
        m_singleWanted = false;
        m_state.searchFieldChanged(text);
    });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] {
        // The one match already shown is added; otherwise the search runs now and a single match it
        // brings is added when it lands.
        m_singleWanted = true;
        // takeSingleResult acts only while the mark set above stands, and clears it. In the other
        // branch the mark stays until a refresh finds the search settled.
        if (searchSettled() && m_state.search().searchResults.size() == 1) takeSingleResult();
        else m_state.searchFieldSubmitted();
    });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        {
            // Without the blocker the clearing would also reach the state as typing; this way
            // clearSearch is the one message it gets.
            const QSignalBlocker quiet(m_searchEdit);
            m_searchEdit->clear();
        }
        m_state.clearSearch();
    });
    row->addWidget(m_searchFrame);

    m_chooseMore = outlinedButton(QStringLiteral("Choose more articles"), controls);
    m_chooseMore->setObjectName(QStringLiteral("composer-choose-more"));
    m_chooseMore->setIcon(composerIcon(ComposerMark::Cart, tone(Palette::primary)));
    connect(m_chooseMore, &QPushButton::clicked, this, [this] { m_state.chooseMoreArticles(); });
    row->addWidget(m_chooseMore);

    m_clearItems = textButton(QStringLiteral("Clear items"), controls);
    setButtonDanger(m_clearItems);
    m_clearItems->setObjectName(QStringLiteral("composer-clear-items"));
    connect(m_clearItems, &QPushButton::clicked, this, &OrderItemArea::askClearItems);
    row->addWidget(m_clearItems);

    column->addWidget(controls);
    column->addWidget(buildResults());
    return entry;
}

// Stacks the head, the rows, the load button and the no-match text in one box. They are all made
// here once, and syncResults chooses which of them show.
QWidget* OrderItemArea::buildResults()
{
    m_results = new OutlinedBox(m_entry);
    // The Maximum policy keeps the box from growing past its content when the column has height to
    // spare.
    m_results->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_results->setObjectName(QStringLiteral("composer-results"));
    auto* column = new QVBoxLayout(m_results);
    // The margin is one line wide, so the children do not cover the box's outline.
    column->setContentsMargins(Size::line, Size::line, Size::line, Size::line);
    column->setSpacing(0);

    m_resultsHead = new QWidget(m_results);
    m_resultsHead->setObjectName(QStringLiteral("composer-results-head"));
    m_resultsHead->setAutoFillBackground(true);
    m_resultsHead->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette tint = m_resultsHead->palette();
    tint.setColor(QPalette::Window, tone(Palette::tableHeading));
    m_resultsHead->setPalette(tint);
    auto* head = new QHBoxLayout(m_resultsHead);
    head->setContentsMargins(Space::ml, Space::s, Space::ml, Space::s);
    head->setSpacing(Space::s);
    m_count = smallText(QString(), tone(Palette::text), Weight::semibold, m_resultsHead);
    m_count->setObjectName(QStringLiteral("composer-results-count"));
    m_count->setWordWrap(true);
    head->addWidget(m_count, 1);
    m_searchMark = new NabruLoading({.size = kProgressMark}, m_resultsHead);
    m_searchMark->setObjectName(QStringLiteral("composer-results-progress"));
    head->addWidget(m_searchMark, 0, Qt::AlignVCenter);
    column->addWidget(m_resultsHead);
    m_headDivider = divider(m_results);
    column->addWidget(m_headDivider);

    m_rowsArea = new QScrollArea(m_results);
    m_rowsArea->setObjectName(QStringLiteral("composer-results-rows"));
    m_rowsArea->setFrameShape(QFrame::NoFrame);
    // The rows take the width of the viewport, so long titles wrap; there is no horizontal scroll
    // bar to reach them otherwise.
    m_rowsArea->setWidgetResizable(true);
    m_rowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultKeys = new KeyRowList(m_rowsArea);
    m_resultKeys->setEntry(m_searchEdit);
    m_rows = new WhiteLayer;
    m_rowColumn = new QVBoxLayout(m_rows);
    m_rowColumn->setContentsMargins(0, 0, 0, 0);
    m_rowColumn->setSpacing(0);
    m_rowsArea->setWidget(m_rows);

    column->addWidget(m_rowsArea);

    m_moreDivider = divider(m_results);
    column->addWidget(m_moreDivider);
    m_loadMore = textButton(QString(), m_results);
    m_loadMore->setObjectName(QStringLiteral("composer-results-more"));
    connect(m_loadMore, &QPushButton::clicked, this,
            [this] { m_state.searchByItemName(m_state.search().searchCtrl, true); });
    column->addWidget(m_loadMore, 0, Qt::AlignHCenter);

    m_noMatch = smallText(QString(), tone(Palette::muted), Weight::regular, m_results);
    m_noMatch->setObjectName(QStringLiteral("composer-results-none"));
    m_noMatch->setWordWrap(true);
    m_noMatch->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    column->addWidget(m_noMatch);
    return m_results;
}

// Builds one result row. Tapping it and opening it by key run the same handler, which adds the
// article.
QWidget* OrderItemArea::resultRow(const Json& article, QWidget* parent)
{
    const QString id = idOf(article);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("composer-result-") + id);
    row->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Space::ml, Space::s, Space::ml, Space::s);
    line->setSpacing(Space::m);

    const std::vector<Json> photos = itemPhotosList(article);
    SalesApi* api = m_state.setup().api;
    // A photo can be loaded only through the service client. Without a photo or a client the
    // garment mark fills the same 38 pixel square, so the titles stay in line.
    if (!photos.empty() && api) {
        ThumbLook look;
        look.width = kPhotoSize;
        look.height = kPhotoSize;
        look.radius = kPhotoRadius;
        const ThumbPhoto photo{id, textAt(photos.front(), "id"), textAt(photos.front(), "version")};
        auto* thumb = new ItemPhotoThumb(*api, photo, look, row);
        thumb->setObjectName(QStringLiteral("composer-result-photo"));
        thumb->setFixedSize(kPhotoSize, kPhotoSize);
        line->addWidget(thumb, 0, Qt::AlignTop);
    } else {
        auto* well = markLabel(composerIcon(ComposerMark::Garment, tone(Palette::muted)), kPhotoSize, row);
        well->setObjectName(QStringLiteral("composer-result-garment"));
        line->addWidget(well, 0, Qt::AlignTop);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::xxs);
    auto* title = new QLabel(resultTitle(article), row);
    styleLabel(title, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), kLineHeight);
    title->setObjectName(QStringLiteral("composer-result-title"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* pieces = new QWidget(row);
    auto* wrap = new WrapRow(Space::s, Space::xxs, pieces);
    wrap->setContentsMargins(0, 0, 0, 0);
    const ResultRights rights{m_state.showRates(), m_state.showTally(), m_state.showReserved()};
    for (const ResultPiece& piece : resultPieces(article, rights)) {
        QWidget* shown = nullptr;
        // The danger tag is tested first, so it wins for a piece that is also marked strong.
        if (piece.dangerTag)
            shown = tag(piece.text, {.color = tone(Palette::danger), .background = tone(Palette::paleRed)}, pieces);
        else if (piece.strong)
            shown = smallText(piece.text, tone(Palette::primary), Weight::bold, pieces);
        else
            shown = smallText(piece.text, tone(Palette::muted), Weight::regular, pieces);
        shown->setObjectName(QStringLiteral("composer-result-piece"));
        wrap->addWidget(shown);
    }
    texts->addWidget(pieces);
    line->addLayout(texts, 1);

    if (m_state.showPolicy()) {
        Tag* policy = policyPill(policyChipLook(resultPolicy(article)), row);
        policy->setObjectName(QStringLiteral("composer-result-policy"));
        line->addWidget(policy, 0, Qt::AlignVCenter);
    }
    line->addWidget(markLabel(composerIcon(ComposerMark::AddCircle, tone(Palette::primary)), kAddMark, row), 0,
                    Qt::AlignVCenter);

    // Guards the handler in case it runs once the area is gone. The handler also holds its own
    // copy of the article, so it does not point into the state's results, which a new search
    // replaces.
    const QPointer<OrderItemArea> self(this);
    const auto add = [self, article] {
        if (self) self->addArticle(article);
    };
    onTap(row, add);
    m_resultKeys->add(row, {.open = add});
    return row;
}

// Runs on a change of the state or of the width class. The single match is taken last, when the
// fields and rows already show the state it comes from.
void OrderItemArea::refresh()
{
    syncEntry();
    syncResults();
    syncBanner();
    syncCards();
    takeSingleResult();
}

// While the search timer runs, the results on show belong to the text before the last change, so
// they do not count as settled even though no search is running.
bool OrderItemArea::searchSettled() const
{
    return !m_state.search().searching && !m_state.searchTimerActive() && m_state.search().searchDone;
}

void OrderItemArea::takeSingleResult()
{
    if (!m_singleWanted || !searchSettled()) return;
    // Cleared before addArticle, which can change the state and so bring refresh back here; the
    // second pass then stops at the check above. The wish is spent on any settled search: with no
    // match or with five, nothing is added and the user chooses.
    m_singleWanted = false;
    if (m_state.search().searchResults.size() == 1) addArticle(m_state.search().searchResults.front());
}

// The article is taken by value because the coroutine suspends while the picker is open, and a
// reference into the search results could be left dangling by then. Callers drop the returned
// task: a QCoro task starts at once and runs on without it.
QCoro::Task<void> OrderItemArea::addArticle(Json article)
{
    // While a barcode lookup is running no picker is opened; syncResults disables the rows for the
    // same time.
    if (m_state.search().scanBusy) co_return;
    // The area can be destroyed while the picker is open. After the wait this pointer tells
    // whether the members may still be touched.
    const QPointer<OrderItemArea> self(this);
    co_await m_state.openVariantPickerForArticle(std::move(article));
    // The picker let go of the search's focus and its row may be gone: the keys go back to the
    // search, for the next article.
    if (self && m_searchEdit->isVisible() && m_searchEdit->isEnabled()) m_searchEdit->setFocus(Qt::OtherFocusReason);
}

// Brings the entry controls in line with the state. When the order is not editable the whole entry
// is hidden, results included, as they lie inside it.
void OrderItemArea::syncEntry()
{
    const bool editable = m_state.editable();
    setShown(m_entry, editable);
    const bool narrow = m_screen.narrow();
    m_scanFrame->setFixedWidth(scanFieldWidth(narrow));
    m_searchFrame->setFixedWidth(searchFieldWidth(narrow));
    // The composer clears the fields itself after a lookup or a merge.
    if (m_scanEdit->text() != m_state.search().scanCtrl) {
        // The text is set only when it differs, because setText moves the cursor to the end and
        // would disturb typing on an unrelated refresh. The blocker keeps the change from going
        // back to the state as input.
        const QSignalBlocker quiet(m_scanEdit);
        m_scanEdit->setText(m_state.search().scanCtrl);
    }
    if (m_searchEdit->text() != m_state.search().searchCtrl) {
        const QSignalBlocker quiet(m_searchEdit);
        m_searchEdit->setText(m_state.search().searchCtrl);
    }
    m_lookup->setEnabled(!m_state.search().scanBusy);
    setShown(m_clearSearch, !m_state.search().searchCtrl.isEmpty());
    // Needs both the state's consent and a record picker to open; without the picker the button
    // stays disabled.
    m_chooseMore->setEnabled(m_state.canChooseMoreArticles() && bool(m_state.addingDialogs().recordPicker));
    setShown(m_clearItems, !m_state.form().lines.empty());
}

// The box has three forms: hidden, the no-match text alone, or the head with the list and, when
// there is more to load, the button.
void OrderItemArea::syncResults()
{
    const bool shown = resultsPanelShown(m_state);
    setShown(m_results, shown);
    if (!shown) return;
    const bool any = !m_state.search().searchResults.empty();
    setShown(m_resultsHead, any);
    setShown(m_headDivider, any);
    setShown(m_rowsArea, any);
    setShown(m_noMatch, !any);
    const std::optional<QString> more = loadMoreText(m_state);
    setShown(m_moreDivider, any && more.has_value());
    setShown(m_loadMore, any && more.has_value());
    if (!any) {
        // The rows built earlier stay in the hidden list. If the same results come back, they are
        // shown again without a rebuild.
        m_noMatch->setText(noMatchText(m_state));
        return;
    }
    m_count->setText(resultsCountText(m_state));
    setShown(m_searchMark, m_state.search().searching);
    if (more) {
        m_loadMore->setText(m_state.search().searchLoadingMore ? QStringLiteral("Loading…") : *more);
        m_loadMore->setEnabled(!m_state.search().searchLoadingMore);
    }

    // Refresh also runs for changes that have nothing to do with the search, so the rows are
    // rebuilt only when the results differ. Doing it each time would throw away the photo thumbs
    // and the row being clicked.
    if (!m_rowsBuilt || m_shownResults != m_state.search().searchResults) {
        // The key list lets go of its rows before the widgets behind them are deleted.
        m_resultKeys->clear();
        while (QLayoutItem* item = m_rowColumn->takeAt(0)) {
            // Deleting a layout item does not delete its widget, so both are deleted. The closing
            // stretch has no widget, and deleting null does nothing.
            delete item->widget();
            delete item;
        }
        bool first = true;
        for (const Json& article : m_state.search().searchResults) {
            if (!first) m_rowColumn->addWidget(divider(m_rows));
            first = false;
            m_rowColumn->addWidget(resultRow(article, m_rows));
        }
        m_rowColumn->addStretch(1);
        m_shownResults = m_state.search().searchResults;
        m_rowsBuilt = true;
    }
    m_rows->setEnabled(!m_state.search().scanBusy);
    // The box stays within its height: the list scrolls inside it.
    m_rowColumn->activate();
    // Adds up the height that the rows and dividers ask for; the closing stretch has no widget and
    // adds nothing.
    int rowsHeight = 0;
    for (int i = 0; i < m_rowColumn->count(); ++i)
        if (QWidget* piece = m_rowColumn->itemAt(i)->widget()) rowsHeight += piece->sizeHint().height();
    // The load button counts only while it is shown, so the list gets its room when there is
    // nothing more to load.
    const int others = m_resultsHead->sizeHint().height() + (more ? m_loadMore->sizeHint().height() : 0)
                       + Size::line * 4;
    // If the other parts come to 72, the list may take 340 - 72 = 268. Four rows of 60 then stand
    // at 240 without scrolling, while ten rows ask for 600 and scroll within 268.
    m_rowsArea->setFixedHeight(std::clamp(rowsHeight, 0, kMostResultsHeight - others));
}

void OrderItemArea::syncBanner()
{
    // A viewer who may not see stock gets an empty text, which also takes away a banner already on
    // show.
    const QString text = m_state.showTally() ? zeroStockBannerText(m_state.form().lines) : QString();
    if (text == m_bannerText) return;
    // Remembered before the return for an empty text, so the next refresh with no banner stops at
    // the comparison above.
    m_bannerText = text;
    while (QLayoutItem* item = m_bannerSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (text.isEmpty()) return;
    const QColor ink = tone(Palette::danger);
    m_bannerSlot->addWidget(composerBanner(QStringLiteral("composer-zero-stock-banner"),
                                           composerIcon(ComposerMark::Warning, ink), text, ink, tone(Palette::paleRed),
                                           this));
}

// Matches the cards to the order's lines by line id and keeps the cards that still have a line.
// With cards a, b, c and lines c, a, d, the cards c and a are moved, d is made and b is deleted.
void OrderItemArea::syncCards()
{
    QStringList order;
    order.reserve(qsizetype(m_state.form().lines.size()));
    for (const OrderLineDraft& line : m_state.form().lines) order << line.lineId;
    setShown(m_empty, order.isEmpty());
    // The same ids in the same order need no new layout; a change within a line does not touch the
    // cards here.
    if (order == m_cardOrder) return;

    // Reusing a card keeps its focus and whatever its widgets hold. One that was destroyed
    // elsewhere reads as null and is made anew.
    std::map<QString, QPointer<OrderLineCard>> kept;
    for (const QString& id : order) {
        auto found = m_cards.find(id);
        if (found != m_cards.end() && found->second) kept[id] = found->second;
        else kept[id] = new OrderLineCard(m_state, id, this);
    }
    // Deletion is put off to the event loop because the removal may have started in a handler of
    // that very card, which must return first.
    for (auto& [id, card] : m_cards)
        if (card && !kept.count(id)) card->deleteLater();
    while (QLayoutItem* item = m_cardColumn->takeAt(0)) delete item;
    // The loop above deleted only the layout items, so the kept cards are still alive and are
    // added again in line order. A card made while its parent is already visible stays hidden
    // until show is called.
    for (const QString& id : order) {
        OrderLineCard* card = kept[id];
        m_cardColumn->addWidget(card);
        card->show();
    }
    m_cards = std::move(kept);
    m_cardOrder = order;
    // Cards made later would come last in the Tab order, after the fields under them.
    placeInTabOrder(m_empty, m_cardColumn);
}

// Follows m_cardOrder, since the map is sorted by id and not by the order on screen. Cards that no
// longer exist are left out.
std::vector<OrderLineCard*> OrderItemArea::cards() const
{
    std::vector<OrderLineCard*> shown;
    for (const QString& id : m_cardOrder)
        if (const auto found = m_cards.find(id); found != m_cards.end() && found->second) shown.push_back(found->second);
    return shown;
}

// The question is opened without blocking, so the answer arrives later through its signals. Only
// acceptance clears the lines; a rejected question changes nothing. The dialog deletes itself when
// it closes.
void OrderItemArea::askClearItems()
{
    auto* actions = new DialogActions;
    QPushButton* keep = actions->add(outlinedButton(QStringLiteral("Keep")));
    keep->setObjectName(QStringLiteral("composer-clear-keep"));
    QPushButton* clear = actions->add(filledButton(QStringLiteral("Clear")));
    clear->setObjectName(QStringLiteral("composer-clear-confirm"));
    auto* question = new DialogFrame(QStringLiteral("Clear all items?"), QString(), nullptr, actions, this);
    question->setObjectName(QStringLiteral("composer-clear-question"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setPreferredWidth(searchFieldWidth(false) + scanFieldWidth(false) / 2);
    connect(keep, &QPushButton::clicked, question, &QDialog::reject);
    connect(clear, &QPushButton::clicked, question, &QDialog::accept);
    // The state may be gone by the time the question is answered, so the handler checks a guarded
    // pointer.
    const QPointer<OrderComposerState> state(&m_state);
    connect(question, &QDialog::accepted, this, [state] {
        if (state) state->clearItems();
    });
    question->open();
}

// Hands the area out as a plain QWidget, so a caller can place it without knowing its type.
QWidget* makeOrderItemArea(OrderComposer& screen, QWidget* parent)
{
    return new OrderItemArea(screen, parent);
}
