/*
 * Builds the widgets of one article card once and refills them as the record or the user's rights
 * change. A new record is compared with the one held; a difference leads to `fill()`, which writes
 * the texts, shows or hides the optional lines and ends in `refreshSelection()`. The ticks are not
 * kept here but read from the shared browser state, and presses on the card's controls go back to
 * that state or open the gallery or details. The state is held by reference, so it must outlive
 * the card.
 */
#include "catalogue/article_card.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_card_photo.h"
#include "photos_barcodes/photo_gallery.h"
#include "catalogue/catalogue_marks.h"
#include <QToolButton>
#include "kit/kit_clamped_text.h"
#include "catalogue/article_edit_model.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/article_rows.h"
#include "catalogue/catalogue_article_actions.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/stock_status.h"
#include "customisation/row_rules.h"
#include "photos_barcodes/item_photos.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"

#include <QCheckBox>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = Space::ml;
constexpr qreal kNameSize = TextSize::body;
constexpr qreal kRateSize = 14.5;
constexpr QRgb kNoteFill = Palette::noteFill;
constexpr qreal kNoteRadius = 8;
constexpr int kNotePadding = Space::s;
constexpr int kNoteLines = 4;
constexpr qreal kNoteSize = TextSize::label;
constexpr QRgb kSlate = Palette::slate;
constexpr qreal kTagTint = 0.08;

// The pale yellow box of a private note.
class NoteBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(kNoteFill), kNoteRadius); }
};

// A line of the card's column with its space above (and below), shown or hidden as one.
QWidget* slotFor(QWidget* content, int above, int below = 0, Qt::Alignment alignment = {})
{
    // The slot is made without a parent; adding it to the card's column gives it one. The gap lies
    // in the slot's own margins while the column's spacing is 0, so a hidden line leaves no empty
    // space behind.
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, above, 0, below);
    layout->setSpacing(0);
    layout->addWidget(content, 0, alignment);
    return slot;
}

void recolour(Tag* tag, const QString& text, const QColor& color)
{
    // One colour serves twice, in full and at an opacity of 0.08, so the two parts of a tag always
    // match.
    tag->setText(text);
    tag->setColors(color, tone(color.rgba(), kTagTint));
}

// A rate worth showing on a card: a number above 0.
bool hasCardRate(const Json& record)
{
    // The type is tested before the number is read, because `get<double>()` throws on text or
    // null. A price of 0 counts as no rate.
    const auto it = record.find("pricePaise");
    return it != record.end() && it->is_number() && it->get<double>() > 0;
}

ArticleCardGates gatesOf(const CatalogueBrowserState& state)
{
    // The values follow the order in which `ArticleCardGates` declares its fields. All of them are
    // bool, so two swapped entries would still compile and would show the wrong parts of the
    // record.
    return {canSeeRates(state), canSeeStock(state), canSeeNotes(state), canSeeBookingPolicy(state), state.canSelect()};
}

}  // namespace

// A record that is not an object is held as an empty one, here and in `setArticle()`, so the key
// lookups in the other methods can count on an object.
ArticleCard::ArticleCard(CatalogueBrowserState& state, const Json& record, QWidget* parent)
    : NabruHoverCard(nullptr, {}, tone(Palette::border), parent), m_state(state),
      m_record(record.is_object() ? record : Json::object())
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body()->layout()->addWidget(content);

    // The photo area builds and owns the tile and the controls over it. The card only keeps
    // pointers to them, to fill them and to connect their clicks.
    auto* photo = new ArticleCardPhoto(state.api(), m_record, this, content);
    m_photo = photo->tile();
    m_tickPlate = photo->tickPlate();
    m_tick = photo->tickBox();
    m_photoChip = photo->photoChip();
    m_viewButton = photo->viewButton();
    column->addWidget(photo);

    auto* info = new QWidget(content);
    auto* lines = new QVBoxLayout(info);
    lines->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    lines->setSpacing(0);
    column->addWidget(info);

    m_name = new ClampedText(1, tone(Palette::text), nabruFont(kNameSize, Weight::bold));
    m_name->setObjectName(QStringLiteral("articleName"));
    lines->addWidget(m_name);
    m_caption = caption(QString());
    m_caption->setObjectName(QStringLiteral("articleCaption"));
    // Record text never reads as markup.
    m_caption->setTextFormat(Qt::PlainText);
    lines->addWidget(slotFor(m_caption, 2));

    m_rate = figureText(QString(), tabularStyle(tone(Palette::primary), kRateSize, Weight::bold));
    m_rate->setObjectName(QStringLiteral("articleRate"));
    lines->addWidget(m_rateSlot = slotFor(m_rate, 6));

    auto* noteBox = new NoteBox;
    auto* notePadding = new QVBoxLayout(noteBox);
    notePadding->setContentsMargins(kNotePadding, kNotePadding, kNotePadding, kNotePadding);
    m_note = new ClampedText(kNoteLines, tone(Palette::text), nabruFont(kNoteSize, Weight::bold));
    m_note->setObjectName(QStringLiteral("articleNote"));
    notePadding->addWidget(m_note);
    lines->addWidget(m_noteSlot = slotFor(noteBox, 8, 8));

    m_tally = tag(QString());
    m_tally->setObjectName(QStringLiteral("tallyTag"));
    m_tally->setTextFormat(Qt::PlainText);
    lines->addWidget(m_tallySlot = slotFor(m_tally, 6, 0, Qt::AlignLeft));
    m_rule = tag(QString());
    m_rule->setObjectName(QStringLiteral("ruleTag"));
    m_rule->setTextFormat(Qt::PlainText);
    lines->addWidget(m_ruleSlot = slotFor(m_rule, 6, 0, Qt::AlignLeft));
    m_size = caption(QString());
    m_size->setObjectName(QStringLiteral("articleSize"));
    m_size->setTextFormat(Qt::PlainText);
    lines->addWidget(m_sizeSlot = slotFor(m_size, 4));

    // The stock figure and the "Stock hidden" caption share one box, and `fill()` shows exactly
    // one of them. A user without the right thus sees that the figure is withheld.
    auto* stock = new QWidget;
    auto* stockLines = new QVBoxLayout(stock);
    stockLines->setContentsMargins(0, Space::xxs, 0, 0);
    stockLines->setSpacing(0);
    m_stock = new StockStatus(Json(), false, stock);
    m_stock->setObjectName(QStringLiteral("articleStock"));
    m_stockHidden = caption(QStringLiteral("Stock hidden"), stock);
    m_stockHidden->setObjectName(QStringLiteral("stockHidden"));
    stockLines->addWidget(m_stock);
    stockLines->addWidget(m_stockHidden);
    lines->addWidget(stock);

    m_policy = tag(QString());
    m_policy->setObjectName(QStringLiteral("policyTag"));
    lines->addWidget(m_policySlot = slotFor(m_policy, 5, 0, Qt::AlignLeft));

    // The card's own keys tick it and open the photos: the grid stays one Tab stop.
    m_tick->setFocusPolicy(Qt::NoFocus);
    m_photoChip->setFocusPolicy(Qt::NoFocus);
    connect(this, &NabruHoverCard::tapped, this, &ArticleCard::openDetails);
    // `clicked` is used rather than `toggled`, because `setChecked()` in `refreshSelection()`
    // emits `toggled` as well. With that signal, merely showing the selection would write back
    // into it.
    connect(m_tick, &QCheckBox::clicked, this, &ArticleCard::tick);
    connect(m_photoChip, &QAbstractButton::clicked, this, &ArticleCard::pressPhotoChip);
    connect(m_viewButton, &QToolButton::clicked, this, &ArticleCard::pressViewButton);
    // The gates must be taken before the first `fill()`, which reads them, and `fill()` must come
    // last, since it writes to every widget made above.
    m_gates = gatesOf(state);
    fill();
}

QString ArticleCard::articleId() const
{
    return articleTextAt(m_record, "id");
}

// The returned actions capture this card, so they must not be called once it is gone.
KeyRowActions ArticleCard::keys()
{
    return {.open = [this] { openDetails(); },
            .tick = [this] {
                // The gate is read when the key is pressed, not when the actions are made, so a
                // right that changes through `setArticle()` counts at once.
                if (m_gates.canSelect) tick(!selected());
            }};
}

bool ArticleCard::selected() const
{
    return m_state.selection().ids.contains(articleId());
}

void ArticleCard::setArticle(const Json& record)
{
    const Json next = record.is_object() ? record : Json::object();
    const ArticleCardGates gates = gatesOf(m_state);
    // The gates are compared along with the record: the same article must be filled again when,
    // say, the right to see rates is withdrawn. If both are equal, only the selection can differ,
    // and the photo tile is left alone.
    if (next == m_record && gates == m_gates) {
        refreshSelection();
        return;
    }
    m_record = next;
    m_gates = gates;
    m_photo->setArticle(m_record);
    fill();
}

// A card is reused for other articles, so each optional line sets its visibility in both cases.
// Setting it only when there is something to show would leave the former article's note or tag
// standing.
void ArticleCard::fill()
{
    const Json& r = m_record;
    m_name->setText(articleTextAt(r, "name"));
    const QString sku = articleTextAt(r, "sku");
    const QString audience = audienceLabel(r, m_state.audiences());
    // With the code "A12" and the audience "Men" this reads "A12 · Men"; without a code it is just
    // "Men".
    m_caption->setText(sku.isEmpty() ? audience : sku + QStringLiteral(" · ") + audience);

    const bool rate = m_gates.rates && hasCardRate(r);
    // `hasCardRate()` has already proved that the key exists. That matters because `[]` on a const
    // Json must not be used with a missing key.
    if (rate) m_rate->setText(money(r["pricePaise"]));
    m_rateSlot->setVisible(rate);

    // A missing right, a missing note and an empty text all end as an empty string, which alone
    // decides whether the box is shown.
    const QString note = m_gates.notes && r.contains("note") ? articleTextAt(r["note"], "text") : QString();
    if (!note.isEmpty()) {
        // A note without `pinned` is pinned.
        const bool pinned = r["note"].is_object() && r["note"].value("pinned", Json(true)) == Json(true);
        // Only the value true counts as pinned; false, null or the number 1 gives the plain
        // heading.
        m_note->setText((pinned ? QStringLiteral("PINNED NOTE · ") : QStringLiteral("NOTE · ")) + note);
    }
    m_noteSlot->setVisible(!note.isEmpty());

    // A null `tallyWrite` counts the same as a missing one. Of the statuses only `staged` has its
    // own words and the warning colour; another, such as "done", is shown as it came: "Tally:
    // done".
    const bool hasTally = r.contains("tallyWrite") && !r["tallyWrite"].is_null();
    if (hasTally) {
        const QString status = articleTextAt(r["tallyWrite"].is_object() ? r["tallyWrite"] : Json::object(), "status");
        if (status == QStringLiteral("staged")) recolour(m_tally, QStringLiteral("Pending Sync Catalogue"), tone(Palette::warning));
        else recolour(m_tally, QStringLiteral("Tally: ") + status, tone(Palette::primary));
    }
    m_tallySlot->setVisible(hasTally);

    // A matching rule marks the card only through its `flagLabel`; without that text the tag stays
    // hidden. A `badgeColor` that is missing or cannot be parsed falls back to the primary colour.
    const std::optional<Json> action = matchQuarnRowRule(m_state.quarnRuntime(), QStringLiteral("article"), r);
    const QString flag = action && action->is_object() ? articleTextAt(*action, "flagLabel") : QString();
    if (!flag.isEmpty()) {
        const std::optional<QColor> colour = parseQuarnHexColor(action->value("badgeColor", Json()));
        recolour(m_rule, flag, colour.value_or(tone(Palette::primary)));
    }
    m_ruleSlot->setVisible(!flag.isEmpty());

    const QString sizes = articleTextAt(r, "sizes");
    m_size->setText(QStringLiteral("Size: ") + sizes);
    // Sizes made up of blanks alone hide the line, although its text has been set by then.
    m_sizeSlot->setVisible(!sizes.trimmed().isEmpty());

    m_stock->setVisible(m_gates.stock);
    m_stockHidden->setVisible(!m_gates.stock);
    if (m_gates.stock) m_stock->setStock(r.value("stock", Json()));

    const QString policy = articleTextAt(r, "availabilityPolicy");
    // Only these two policies give a tag, and any other value stays silent. The `else` below
    // relies on this test: a third policy added here would need its own branch there.
    const bool policyShown = m_gates.bookingPolicy && (policy == QStringLiteral("stock_only") || policy == QStringLiteral("ask_owner"));
    if (policyShown) {
        if (policy == QStringLiteral("stock_only")) recolour(m_policy, QStringLiteral("Stock only"), tone(Palette::warning));
        else recolour(m_policy, QStringLiteral("Ask owner"), tone(kSlate));
    }
    m_policySlot->setVisible(policyShown);
    // This comes last because the new record may have another id and another number of photos, and
    // both decide the tick, the chip and the view button.
    refreshSelection();
}

void ArticleCard::refreshSelection()
{
    const bool ticked = selected();
    setBorderColor(tone(ticked ? Palette::primary : Palette::border));
    m_tickPlate->setVisible(m_gates.canSelect);
    m_tick->setChecked(ticked);

    // No photo shows neither control, one photo shows only the view button with the magnifier, and
    // two or more show the count chip and the gallery mark. The view button also needs the photo
    // right; the chip does not.
    const int photos = int(itemPhotosList(m_record).size());
    m_photoChip->setVisible(photos >= 2);
    m_viewButton->setVisible(photos >= 1 && m_state.can(Right::cataloguePhotos));
    m_viewButton->setIcon(catalogueIcon(photos == 1 ? CatalogueMark::Magnifier : CatalogueMark::PhotoLibrary, tone(Palette::onDark)));
    m_viewButton->setToolTip(photos == 1 ? QStringLiteral("Inspect photo")
                                         : QStringLiteral("Open gallery (%1 photos)").arg(photos));
    if (photos >= 2) {
        const Json& chosen = m_state.selection().photosByProduct;
        const std::string id = us(articleId());
        QString text = QString::number(photos) + QStringLiteral(" photos");
        // Of 5 photos with 2 chosen the chip reads "2/5 ticked". An article that is not ticked, or
        // has no entry of its own, reads "5 photos", and an entry that is not an array counts as
        // 0.
        if (ticked && chosen.is_object() && chosen.contains(id))
            text = QString::number(chosen[id].is_array() ? chosen[id].size() : 0) + QLatin1Char('/') + QString::number(photos) +
                   QStringLiteral(" ticked");
        m_photoChip->setText(text);
        // The chip takes the click either way, so that a press on it never opens the detail panel
        // underneath.
        m_photoChip->setCursor(m_gates.canSelect ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The chip's width follows its text and no layout manages it, so the controls are placed again
    // after each change. The photo area is reached as the plate's parent, since the card keeps no
    // pointer to it.
    if (auto* area = qobject_cast<ArticleCardPhoto*>(m_tickPlate->parentWidget())) area->placeControls();
}

void ArticleCard::tick(bool ticked)
{
    m_state.selectArticle(m_record, ticked);
    // The box has already flipped when it was clicked. Reading the state again makes box, border
    // and chip show what the selection really holds.
    refreshSelection();
}

void ArticleCard::pressPhotoChip()
{
    if (!m_gates.canSelect) {
        // Without a selection the photo count opens the gallery; a change reloads the page.
        CatalogueBrowserState* state = &m_state;
        // The gallery may ask for the reload after this card is gone, so the closure captures the
        // state and a guard on it, never the card. If the state is gone too, the reload does
        // nothing.
        const QPointer<QObject> alive(state);
        const auto reload = [state, alive]() -> QCoro::Task<void> {
            if (alive) co_await state->load();
        };
        openGallery(window(), m_state.api(), m_state.can(Right::cataloguePhotos), m_record, reload, itemPhotosList(m_record));
        return;
    }
    // Ticking an article with several photos opens the picker by itself.
    if (selected()) m_state.pickItemPhotos(m_record);
    else tick(true);
}

void ArticleCard::pressViewButton()
{
    // The photos are counted again at the press, with the same limits as the icon and tooltip: one
    // is inspected, several open the gallery, none does nothing.
    const int photos = int(itemPhotosList(m_record).size());
    if (photos >= 2) {
        CatalogueBrowserState* state = &m_state;
        const QPointer<QObject> alive(state);
        const auto reload = [state, alive]() -> QCoro::Task<void> {
            if (alive) co_await state->load();
        };
        openGallery(window(), m_state.api(), m_state.can(Right::cataloguePhotos), m_record, reload, itemPhotosList(m_record));
    } else if (photos == 1) {
        inspectArticlePhoto(m_state, window(), m_record);
    }
}

void ArticleCard::openDetails()
{
    openArticleDetails(m_state, window(), m_record);
}
