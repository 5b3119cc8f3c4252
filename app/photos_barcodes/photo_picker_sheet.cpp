/*
 * Lets the user tick which photos of an article to send, in a dialog with one tile for each photo.
 * The set m_ticked holds the truth: tile taps, tick boxes and the two buttons above the tiles
 * change it, and refresh then copies it to the tiles, the count, the warning line and the use
 * button. A tile only reports the state it wants through its callback and takes its look from
 * setTicked. The set has no order, so ticked() takes the order from m_photoIds.
 * showMultiPhotoPickerSheet opens the sheet and turns its end into the caller's answer.
 */
#include "photos_barcodes/photo_picker_sheet.h"

#include "api/values.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"
#include "api/record_reader.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kSheetWidth = 560;
constexpr int kTileWidth = 152;
constexpr int kTilePadding = Space::s;
constexpr int kPhotoHeight = 112;
constexpr qreal kTileRadius = 14;
constexpr qreal kPhotoRadius = 10;
constexpr int kTickedBorder = 2;
constexpr int kLabelLines = 2;
constexpr qreal kEmptyLineHeight = 1.4;

// The stored label when it says something, else "Primary" or the photo's place in the list.
QString tileLabel(const Json& entry, int position)
{
    // Trimming is only for the test, so a label with text is returned with its blanks. The
    // position counts from 0: the second photo, without a label and not the main one, is called
    // "Colour 2".
    const QString label = textAt(entry, "label");
    if (!label.trimmed().isEmpty()) return label;
    if (isMainPhoto(entry)) return QStringLiteral("Primary");
    return QStringLiteral("Colour %1").arg(position + 1);
}

QIcon tickIcon()
{
    return drawnIcon(
        [](QPainter& p) {
            QPainterPath tick;
            tick.moveTo(5.5, 12.5);
            tick.lineTo(10, 17);
            tick.lineTo(18.5, 7.5);
            p.drawPath(tick);
        },
        tone(Palette::onDark));
}

// One photo: its picture, a tick box and its label. A tap anywhere turns the tick over, except on
// a photo that failed to load, where the tap loads it again.
class PhotoPickTile : public QWidget
{
public:
    PhotoPickTile(SalesApi& api, const ThumbPhoto& photo, const QString& label, std::function<void(bool)> onTicked,
                  QWidget* parent)
        : QWidget(parent), m_onTicked(std::move(onTicked))
    {
        setFixedWidth(kTileWidth);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kTilePadding, kTilePadding, kTilePadding, kTilePadding);
        column->setSpacing(Space::xs);
        // The picture is as wide as the tile without its padding on both sides, so kTileWidth and
        // kTilePadding can change without touching this.
        const ThumbLook look{.fit = PhotoFit::cover, .width = qreal(kTileWidth - 2 * kTilePadding),
                             .height = qreal(kPhotoHeight), .radius = kPhotoRadius};
        column->addWidget(new ItemPhotoThumb(api, photo, look, this));

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Space::xs);
        m_tick = new QCheckBox(this);
        m_tick->setObjectName(QStringLiteral("pick-photo-tick"));
        // The box can be reached with the Tab key, but a click on it doesn't take the focus.
        m_tick->setFocusPolicy(Qt::TabFocus);
        row->addWidget(m_tick, 0, Qt::AlignTop);
        m_label = new ClampedText(kLabelLines, tone(Palette::text), nabruFont(TextSize::small, Weight::semibold), this);
        m_label->setObjectName(QStringLiteral("pick-photo-label"));
        m_label->setText(label);
        row->addWidget(m_label, 1);
        column->addLayout(row);
        // Must be clicked and not toggled: setChecked in setTicked emits toggled as well, which
        // would send each refresh back into the callback.
        connect(m_tick, &QCheckBox::clicked, this, [this](bool ticked) { m_onTicked(ticked); });
    }

    // Only shows a state and does not call m_onTicked, so refresh can call it for all tiles
    // without starting another round.
    void setTicked(bool ticked)
    {
        m_ticked = ticked;
        m_tick->setChecked(ticked);
        update();
    }

protected:
    // Qt sends the release to the widget that accepted the press. QWidget ignores presses by
    // default, so without this the tile would miss the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the tile cancels the tap. The callback gets the opposite of the shown
        // state, while m_ticked itself changes only when the sheet answers through setTicked.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTicked(!m_ticked);
        event->accept();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal border = m_ticked ? kTickedBorder : Size::line;
        // A pen is centred on its path, so the box is drawn half a border inside the widget;
        // otherwise the outer half would be cut off. A ticked tile 152 wide has a border of 2 and
        // a box 150 wide.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setPen(QPen(tone(m_ticked ? Palette::primary : Palette::border), border));
        painter.setBrush(tone(m_ticked ? Palette::paleGreen : Palette::page));
        painter.drawRoundedRect(box, kTileRadius, kTileRadius);
    }

private:
    std::function<void(bool)> m_onTicked;
    QCheckBox* m_tick;
    ClampedText* m_label;
    // Copy of the sheet's state for painting and for working out the next tap.
    bool m_ticked = false;
};

// The tiles' holder. Its wrapping layout asks, as its least height, for one tile a row; in the
// dialog's scrolling body that would hold the body at that height on any width.
class TileArea : public QWidget
{
public:
    using QWidget::QWidget;
    [[nodiscard]] QSize minimumSizeHint() const override { return {kTileWidth, 0}; }
};

}  // namespace

// With photos a, b and c, an earlier choice of b and x ticks b alone. An earlier choice of only x,
// an empty one or none at all ticks a, b and c. The result holds only ids from photoIds.
QSet<QString> initialPhotoTicks(const QStringList& photoIds, const std::optional<QStringList>& chosenBefore)
{
    const QSet<QString> all(photoIds.begin(), photoIds.end());
    if (!chosenBefore || chosenBefore->isEmpty()) return all;
    QSet<QString> kept;
    for (const QString& id : *chosenBefore)
        if (all.contains(id)) kept.insert(id);
    return kept.isEmpty() ? all : kept;
}

MultiPhotoPickerSheet::MultiPhotoPickerSheet(SalesApi& api, const Json& article, const std::optional<QStringList>& chosenBefore,
                                             QWidget* window)
    : DialogFrame(QStringLiteral("Tick photos to send · %1")
                      .arg(textAt(article, "name").isEmpty() ? QStringLiteral("Article") : textAt(article, "name")),
                  QStringLiteral(" "), new QWidget, nullptr, window),
      m_articleId(textAt(article, "id"))
{
    setObjectName(QStringLiteral("photo-picker"));
    setPreferredWidth(kSheetWidth);
    const std::vector<Json> photos = itemPhotosList(article);
    // Built in the same order as photos, so index i means the same photo in both lists; the tile
    // loop below relies on that.
    for (const Json& photo : photos) m_photoIds << textAt(photo, "id");
    m_ticked = initialPhotoTicks(m_photoIds, chosenBefore);

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(Space::s);
    QPushButton* all = outlinedButton(QStringLiteral("Select all"), body());
    all->setObjectName(QStringLiteral("pick-photo-all"));
    QPushButton* first = outlinedButton(QStringLiteral("First photo only"), body());
    first->setObjectName(QStringLiteral("pick-photo-first"));
    choices->addWidget(all);
    choices->addWidget(first);
    choices->addStretch();
    column->addLayout(choices);
    column->addSpacing(Space::m);
    connect(all, &QPushButton::clicked, this, &MultiPhotoPickerSheet::selectAll);
    connect(first, &QPushButton::clicked, this, &MultiPhotoPickerSheet::firstPhotoOnly);

    auto* tiles = new TileArea(body());
    tiles->setObjectName(QStringLiteral("pick-photo-tiles"));
    auto* wrap = new WrapRow(Space::m, Space::m, tiles);
    for (int i = 0; i < int(photos.size()); ++i) {
        // The callback captures this copy by value, because it runs long after the loop has ended.
        const QString id = m_photoIds[i];
        const ThumbPhoto photo{m_articleId, id, textAt(photos[size_t(i)], "version")};
        auto* tile = new PhotoPickTile(api, photo, tileLabel(photos[size_t(i)], i),
                                       [this, id](bool ticked) { setTicked(id, ticked); }, tiles);
        tile->setObjectName(QStringLiteral("pick-photo-%1-%2").arg(m_articleId, id));
        wrap->addWidget(tile);
        m_tiles.insert(id, tile);
    }
    column->addWidget(tiles);

    m_empty = new QLabel(QStringLiteral("Tick at least one photo for this article."), body());
    m_empty->setObjectName(QStringLiteral("pick-photo-none"));
    m_empty->setWordWrap(true);
    styleLabel(m_empty, tone(Palette::danger), nabruFont(TextSize::small), kEmptyLineHeight);
    m_empty->setContentsMargins(0, Space::sm, 0, 0);
    column->addWidget(m_empty);
    column->addStretch();

    m_cancel = textButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("pick-photo-cancel"));
    m_use = filledButton(QString());
    m_use->setObjectName(QStringLiteral("pick-photo-use"));
    m_use->setIcon(tickIcon());
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_use, &QPushButton::clicked, this, [this] {
        // An empty choice can't be accepted, even if the click arrives by another way than the
        // enabled button.
        if (!m_ticked.isEmpty()) accept();
    });
    auto* actions = new DialogActions;
    actions->add(m_cancel);
    actions->add(m_use);
    setActions(actions);
    // Has to come last, since it writes to the tiles, the empty line and the use button created
    // above.
    refresh();
}

// Walks the photo list and not the set, whose order is undefined. An id that stands twice in the
// list is returned once.
QStringList MultiPhotoPickerSheet::ticked() const
{
    QStringList ordered;
    for (const QString& id : m_photoIds)
        if (m_ticked.contains(id) && !ordered.contains(id)) ordered << id;
    return ordered;
}

void MultiPhotoPickerSheet::setTicked(const QString& photoId, bool ticked)
{
    // Ids that aren't the article's are ignored. Together with the other methods that fill the
    // set, this keeps m_ticked within m_photoIds.
    if (!m_photoIds.contains(photoId)) return;
    if (ticked) m_ticked.insert(photoId);
    else m_ticked.remove(photoId);
    refresh();
}

void MultiPhotoPickerSheet::selectAll()
{
    m_ticked = QSet<QString>(m_photoIds.begin(), m_photoIds.end());
    refresh();
}

void MultiPhotoPickerSheet::firstPhotoOnly()
{
    // For an article without photos the set just stays empty.
    m_ticked.clear();
    if (!m_photoIds.isEmpty()) m_ticked.insert(m_photoIds.front());
    refresh();
}

void MultiPhotoPickerSheet::refresh()
{
    const int count = int(ticked().size());
    subtitleLabel()->setText(QStringLiteral("%1 of %2 selected")
                                 .arg(count)
                                 .arg(counted(m_photoIds.size(), QStringLiteral("photo"))));
    // The map holds plain QWidget pointers because the tile class is local to this source and the
    // header can't name it. The cast is valid as long as the constructor inserts nothing but
    // PhotoPickTile objects.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        static_cast<PhotoPickTile*>(it.value())->setTicked(m_ticked.contains(it.key()));
    m_empty->setVisible(count == 0);
    // "photos" also for one: the button reads as the action, not as a count.
    m_use->setText(QStringLiteral("Use %1 photos").arg(count));
    // Goes with the empty line: with no tick the line is visible and the button disabled, with one
    // or more it is the other way round.
    m_use->setEnabled(count > 0);
}

QCoro::Task<std::optional<QStringList>> showMultiPhotoPickerSheet(QWidget* context, SalesApi& api,
                                                                   std::optional<QStringList> chosenBefore, Json article)
{
    // Tested before the context, so an article without photos gives an empty list even when there
    // is no widget to open a dialog on. Callers must tell the two answers apart: an empty list
    // means there was nothing to choose, no value means the user chose nothing or the dialog
    // couldn't be shown.
    if (itemPhotosList(article).empty()) co_return QStringList();
    if (!context) co_return std::nullopt;
    const QPointer<MultiPhotoPickerSheet> dialog = new MultiPhotoPickerSheet(api, article, chosenBefore, context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // If the window took the dialog with it during the wait, the pointer is null and this counts
    // as dismissed.
    if (!dialog) co_return std::nullopt;
    std::optional<QStringList> answer;
    // The ids are copied out here, before the dialog is handed over for deletion.
    if (result == QDialog::Accepted && !dialog->ticked().isEmpty()) answer = dialog->ticked();
    dialog->deleteLater();
    co_return answer;
}
