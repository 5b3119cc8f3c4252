/*
 * Shows one article's photos over the whole window, lets the user page and zoom, and sends label
 * changes and deletions to the server. MultiPhotoGalleryState owns the list and the index; arrows,
 * keys, strip tiles and swipes go through its setIndex(), and its changed() signal makes the
 * dialog's refresh() redraw from that state. A change runs as a coroutine: copy the photo's entry,
 * ask the question, send the request, take the list from the answer, then await the caller's
 * callback. The dialog, the state or the API object can go away during an await, so QPointers are
 * checked again after it. The state is a child of the dialog and dies with it.
 */
#include "photos_barcodes/photo_gallery.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/motion.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"
#include "photos_barcodes/photo_question.h"

#include <QCheckBox>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

#include <algorithm>

namespace {

constexpr qreal kLeastZoom = 0.7;
constexpr qreal kMostZoom = 5.0;
// How long a page slides in from an arrow and from a strip tile.
constexpr int kArrowSlideMs = 220;
constexpr int kTileSlideMs = 200;
// Leaves 16 beyond the 60 of a tile, for the row's top and bottom margins.
constexpr int kStripHeight = 76;
constexpr int kStripTile = 60;
constexpr qreal kStripTileRadius = 6;
constexpr qreal kStripFrameRadius = 8;
constexpr qreal kShownBorder = 2.5;
constexpr qreal kOtherBorderOpacity = 0.24;
constexpr int kLabelLimit = 80;

// Gives an empty string for an entry that is not an object, because value() works on objects
// alone. A missing key passes a null Json on to jsonText().
QString entryText(const Json& entry, const char* key)
{
    return entry.is_object() ? qs(jsonText(entry.value(key, Json()))) : QString();
}

QIcon pencilIcon(const QColor& colour)
{
    return drawnIcon(
        [](QPainter& p) {
            QPainterPath pen;
            pen.moveTo(5, 19);
            pen.lineTo(6, 15);
            pen.lineTo(16, 5);
            pen.lineTo(19, 8);
            pen.lineTo(9, 18);
            pen.closeSubpath();
            p.drawPath(pen);
        },
        colour);
}

// The can's path is left open at the top; the lid line at y = 7 runs from 5 to 19 and so covers
// the opening between 7 and 17.
QIcon binIcon(const QColor& colour)
{
    return drawnIcon(
        [](QPainter& p) {
            p.drawLine(QPointF(5, 7), QPointF(19, 7));
            p.drawLine(QPointF(10, 4), QPointF(14, 4));
            QPainterPath can;
            can.moveTo(7, 7);
            can.lineTo(8, 20);
            can.lineTo(16, 20);
            can.lineTo(17, 7);
            p.drawPath(can);
        },
        colour);
}

// The button is made without a parent. It gets one, and with it an owner, from the layout the
// caller puts it in.
QToolButton* darkButton(const QIcon& icon, const QString& tip, const char* name)
{
    auto* button = new QToolButton;
    button->setIcon(icon);
    button->setIconSize(QSize(Size::mark + Space::xs, Size::mark + Space::xs));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// One page: the photo whole, zoomed on its own from 0.7 to 5 times by the wheel and moved by
// dragging.
class ZoomPage : public QWidget
{
public:
    // `onSwipe` gets -1 or +1 when a whole photo is dragged sideways far enough.
    ZoomPage(SalesApi& api, const ThumbPhoto& photo, std::function<void(int)> onSwipe, QWidget* parent)
        : QWidget(parent), m_thumb(new ItemPhotoThumb(api, photo, ThumbLook{.fit = PhotoFit::contain}, this)),
          m_onSwipe(std::move(onSwipe))
    {
        // Presses and drags over the photo must reach the page, which does the moving and the
        // swipe; the thumb would otherwise be the widget under the pointer.
        m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
        grabGesture(Qt::PinchGesture);
    }

    [[nodiscard]] qreal zoom() const { return m_zoom; }
    void zoomBy(qreal factor)
    {
        // The limits hold for the resulting zoom, not for the factor. From 1.0, eleven wheel steps
        // in give about 4.65 and the twelfth stops at 5.0 instead of 5.35; one step out from there
        // gives about 4.35.
        m_zoom = std::clamp(m_zoom * factor, kLeastZoom, kMostZoom);
        place();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Gesture) {
            auto* gestures = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
                // scaleFactor() is the change since the pinch's previous event, so it is
                // multiplied onto the zoom reached so far, just like a wheel step.
                if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) zoomBy(pinch->scaleFactor());
                gestures->accept(pinch);
                return true;
            }
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void wheelEvent(QWheelEvent* event) override
    {
        // The two factors are reciprocal, so a step out undoes a step in unless a limit cut one of
        // them short.
        zoomBy(event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15);
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Remembers the pointer relative to the current pan, so a second drag goes on from where
        // the first left the photo. With a pan of 10, a press at x = 100 stores 90, and moving to
        // 130 gives a pan of 40.
        m_grab = event->position() - m_pan;
        m_pressedAt = event->position();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) return;
        m_pan = event->position() - m_grab;
        place();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A photo shown whole has nothing to move: a sideways drag turns the page and the photo
        // goes back to its place. A zoomed photo keeps where it was dragged.
        if (m_zoom > 1.0 || event->button() != Qt::LeftButton) return;
        const QPointF travel = event->position() - m_pressedAt;
        // The photo is put back before the swipe is reported, because the callback changes the
        // page at once and slide() takes its picture of this page during that call. In the other
        // order the picture would show the photo still dragged aside.
        m_pan = {};
        place();
        // The drag must be at least 48 long and more than twice as wide as it is high. A travel of
        // (-60, 10) turns to the next photo; (60, 40) fails since 60 is not over 80, and the photo
        // merely returns to its place.
        if (m_onSwipe && std::abs(travel.x()) >= kSwipeDistance && std::abs(travel.x()) > 2 * std::abs(travel.y()))
            m_onSwipe(travel.x() < 0 ? 1 : -1);
    }

private:
    // Turns zoom and pan into the thumb's geometry, and has to run after either of them or the
    // page size changes. On a 400 by 300 page at zoom 2 the thumb is 800 by 600 with its corner at
    // (-200, -150); a pan of (50, 0) moves that corner to (-150, -150).
    void place()
    {
        const QSizeF size = QSizeF(this->size()) * m_zoom;
        const QPointF centre = QRectF(rect()).center() + m_pan;
        m_thumb->setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
    }

    static constexpr qreal kSwipeDistance = 48;

    ItemPhotoThumb* m_thumb;
    std::function<void(int)> m_onSwipe;
    qreal m_zoom = 1.0;
    // Offset of the photo's centre from the page's centre, in widget pixels and not scaled by the
    // zoom. Zooming leaves it alone, so the photo grows and shrinks around its own centre.
    QPointF m_pan;
    QPointF m_grab;
    QPointF m_pressedAt;
};

// A strip tile: the photo inside a frame that marks the one shown.
class StripTile : public QWidget
{
public:
    StripTile(SalesApi& api, const ThumbPhoto& photo, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kStripTile, kStripTile);
        setCursor(Qt::PointingHandCursor);
        const qreal inner = kStripTile - 2 * Space::xxs;
        auto* thumb = new ItemPhotoThumb(api, photo,
                                         ThumbLook{.fit = PhotoFit::cover, .width = inner, .height = inner,
                                                   .radius = kStripTileRadius},
                                         this);
        // The dialog's event filter is installed on the tile and not on the thumb, so the mouse
        // release has to arrive at the tile.
        thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumb->move(Space::xxs, Space::xxs);
    }
    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = m_shown ? kShownBorder : Size::line;
        painter.setPen(QPen(m_shown ? tone(Palette::onDark) : tone(Palette::onDark, kOtherBorderOpacity), width));
        painter.setBrush(Qt::NoBrush);
        // A pen draws half its width on either side of the line. Insetting by that half, 1.25 for
        // the shown tile's 2.5, keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), kStripFrameRadius,
                                kStripFrameRadius);
    }

private:
    bool m_shown = false;
};

// "Colour / variant label": the trimmed label, or none for Cancel.
QCoro::Task<std::optional<QString>> askLabel(QWidget* window, QString current)
{
    auto* frame = new DialogFrame(QStringLiteral("Colour / variant label"), QString(), new QWidget, nullptr, window);
    // Tracks the frame across the await: the gallery is its parent window and may be destroyed
    // while the question is open, taking the frame and the field with it.
    const QPointer<DialogFrame> dialog = frame;
    frame->setObjectName(QStringLiteral("gallery-label"));
    frame->setPreferredWidth(Size::questionWidth);
    auto* column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    auto* field = input(QStringLiteral("Label"), {.hint = QStringLiteral("e.g. Royal Blue, Front View")});
    field->lineEdit()->setMaxLength(kLabelLimit);
    field->setText(current);
    auto* count = caption(QString());
    // Counts UTF-16 units, the same measure the line edit's maximum length uses. It is called once
    // by hand below, since the text was set before the signal was connected.
    const auto counter = [field, count] { count->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(kLabelLimit)); };
    QObject::connect(field, &InputField::textChanged, count, counter);
    counter();
    column->addWidget(field);
    column->addWidget(count, 0, Qt::AlignRight);
    // Waits for the event loop before taking the focus, so that it happens after the code that
    // follows has had its turn. The line edit is the context object, so nothing runs if it is gone
    // by then.
    QTimer::singleShot(0, field->lineEdit(), qOverload<>(&QWidget::setFocus));
    const bool saved = co_await askedYes(dialog, QStringLiteral("Save"));
    if (!dialog) co_return std::nullopt;
    std::optional<QString> answer;
    // Saving an empty field gives an empty string, which is a different answer from Cancel:
    // renameCurrent() sends it, and caption() treats a blank label as no label. The text has to be
    // read before the frame is released.
    if (saved) answer = field->text().trimmed();
    dialog->deleteLater();
    co_return answer;
}

// "Delete colour photo?": none for no, else whether to remove it from Tally too.
QCoro::Task<std::optional<bool>> askDelete(QWidget* window, QString name, bool offerTally)
{
    auto* frame = new DialogFrame(QStringLiteral("Delete colour photo?"),
                                  QStringLiteral("Remove \"") + name + QStringLiteral("\" from this article?"),
                                  new QWidget, nullptr, window);
    const QPointer<DialogFrame> dialog = frame;
    frame->setObjectName(QStringLiteral("gallery-delete"));
    frame->setPreferredWidth(Size::questionWidth);
    auto* column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    // Stays null when the Tally choice is not offered; a yes then comes back as false, meaning the
    // photo is deleted without the Tally part.
    QCheckBox* tally = nullptr;
    if (offerTally) {
        tally = new QCheckBox(QStringLiteral("Also remove from Tally & linked photo folder"));
        tally->setChecked(true);
        column->addWidget(tally);
        auto* line = caption(QStringLiteral("Queued cleanly and applied on the next Sync Catalogue run."));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    const bool yes = co_await askedYes(dialog, QStringLiteral("Delete"));
    if (!dialog) co_return std::nullopt;
    std::optional<bool> answer;
    // Yes with the box ticked gives true, yes without it gives false, and no leaves the answer
    // empty, which deleteCurrent() takes as cancelled.
    if (yes) answer = tally && tally->isChecked();
    dialog->deleteLater();
    co_return answer;
}

}  // namespace

MultiPhotoGalleryState::MultiPhotoGalleryState(SalesApi& api, Json article, std::vector<Json> photos, int initialIndex,
                                               std::function<QCoro::Task<void>()> onChanged, QObject* parent)
    : QObject(parent), m_api(&api), m_article(std::move(article)), m_photos(std::move(photos)),
      m_onChanged(std::move(onChanged))
{
    // The empty list is handled apart because clamp() needs an upper bound that is not below the
    // lower one, and size - 1 would be -1. With four photos, a start of 9 becomes 3 and a start of
    // -1 becomes 0.
    m_index = m_photos.empty() ? 0 : std::clamp(initialIndex, 0, int(m_photos.size()) - 1);
}

// Takes an index outside the list and clamps it, so callers can pass index() - 1 or + 1 unchecked.
// At either end the result equals the current index and no signal goes out. The new index is
// stored before changed() is emitted, because refresh() reads it during that call.
void MultiPhotoGalleryState::setIndex(int index)
{
    if (m_photos.empty()) return;
    const int next = std::clamp(index, 0, int(m_photos.size()) - 1);
    if (next == m_index) return;
    m_index = next;
    emit changed();
}

// Returns a reference into the list, or to a shared empty object when there are no photos. The
// reference does not outlive a replaced list, which is why the two changes copy the entry before
// they await anything.
const Json& MultiPhotoGalleryState::current() const
{
    static const Json none = Json::object();
    return m_photos.empty() ? none : m_photos[size_t(m_index)];
}

bool MultiPhotoGalleryState::currentIsMain() const { return isMainPhoto(current()); }

// The name is joined on after the numbers are filled in, so a "%1" inside an article's name is
// left as it is. Index 0 of four photos reads "1 of 4".
QString MultiPhotoGalleryState::title() const
{
    const QString name = textAt(m_article, "name");
    return (name.isEmpty() ? QStringLiteral("Article") : name) +
           QStringLiteral(" · %1 of %2").arg(m_index + 1).arg(m_photos.size());
}

// A label that is not blank wins, even on the main photo. Without one, the main photo gets its
// fixed text and another photo its position, so index 2 reads "Photo 3".
QString MultiPhotoGalleryState::caption() const
{
    const QString label = entryText(current(), "label");
    if (!label.trimmed().isEmpty()) return label;
    if (currentIsMain()) return QStringLiteral("Primary (Tally-synced)");
    return QStringLiteral("Photo %1").arg(m_index + 1);
}

QString MultiPhotoGalleryState::articleId() const { return textAt(m_article, "id"); }

// The photo's id comes from the entry passed in and not from the index, so a change stays with its
// photo even if the user pages on while the question is open.
QString MultiPhotoGalleryState::photoPath(const Json& entry) const
{
    return QStringLiteral("/catalogue/items/") + pathSegment(textAt(m_article, "id")) + QStringLiteral("/photos/") +
           pathSegment(entryText(entry, "id"));
}

void MultiPhotoGalleryState::takePhotos(const Json& answer)
{
    std::vector<Json> photos = records(answer, "photos");
    if (photos.empty()) {
        m_photos.clear();
        // Set before the signal, so that whoever reacts to it already finds the state closed.
        // send() also checks this flag before it records an error.
        m_closed = true;
        emit closeRequested();
        return;
    }
    m_photos = std::move(photos);
    // Deleting the last of four photos leaves index 3 outside the new list, and it becomes 2.
    // Deleting the one at index 1 keeps the index, which then shows the photo that followed. No
    // signal is emitted here; send() does that at its end.
    m_index = std::clamp(m_index, 0, int(m_photos.size()) - 1);
}

// The prompts are taken by value, so the copy lives in the coroutine's frame for as long as the
// question is open. The main photo, an empty list and a request under way all end the call before
// anything is asked.
QCoro::Task<void> MultiPhotoGalleryState::renameCurrent(GalleryPrompts prompts)
{
    const Json entry = current();
    if (m_busy || !m_api || isMainPhoto(entry) || m_photos.empty() || !prompts.label) co_return;
    const QPointer<MultiPhotoGalleryState> self(this);
    const std::optional<QString> label = co_await prompts.label(entryText(entry, "label"));
    // The gallery may have been destroyed or closed while the question was open; the answer is
    // dropped then, just as for Cancel.
    if (!self || !label || m_closed) co_return;
    Json body{{"label", us(*label)}};
    // Sends back the version the entry had when the rename began, and leaves the key out if the
    // entry had none. deleteCurrent() differs: it sends null in that case.
    if (entry.contains("version")) body["version"] = entry["version"];
    co_await send(photoPath(entry), QStringLiteral("PATCH"), std::move(body), false);
}

QCoro::Task<void> MultiPhotoGalleryState::deleteCurrent(GalleryPrompts prompts)
{
    const Json entry = current();
    if (m_busy || !m_api || isMainPhoto(entry) || m_photos.empty() || !prompts.confirmDelete) co_return;
    const QPointer<MultiPhotoGalleryState> self(this);
    // The right is read once, before the question, and the same result decides below whether the
    // Tally keys may be added.
    const bool offerTally = m_api->can(QStringLiteral("tally.photo.delete"), false);
    const QString name = entry.contains("label") ? entryText(entry, "label") : QStringLiteral("Additional photo");
    const std::optional<bool> fromTally = co_await prompts.confirmDelete(name, offerTally);
    if (!self || !fromTally || m_closed) co_return;
    Json body{{"version", entry.value("version", Json())}, {"confirmed", true}};
    if (offerTally && *fromTally) {
        body["deleteFromDrive"] = true;
        body["deferSync"] = true;
    }
    co_await send(photoPath(entry), QStringLiteral("DELETE"), std::move(body), true);
}

// Performs one change from start to finish. Busy lasts until the caller's callback has completed
// too, and changed() goes out at both ends so the buttons and the progress bar follow it.
QCoro::Task<void> MultiPhotoGalleryState::send(QString path, QString method, Json body, bool notify)
{
    const QPointer<MultiPhotoGalleryState> self(this);
    // Kept in this frame: the operation still runs when the gallery closes meanwhile.
    const auto onChanged = m_onChanged;
    m_busy = true;
    m_error.reset();
    emit changed();
    try {
        const Json answer = co_await m_api->call(path, method, body);
        // From here on members may be touched only while the state still exists. A gallery that is
        // closed but not yet destroyed skips the new list and still runs the callback.
        if (!self) co_return;
        if (notify && m_api) m_api->notifyWorkspaceChanged();
        if (!m_closed) takePhotos(answer);
        // Awaited inside the try, so a failure here also appears as the gallery's error, although
        // the server has already made the change and the new list is in place.
        if (onChanged) co_await onChanged();
    } catch (const std::exception& failure) {
        if (self && !m_closed) m_error = failureText(failure);
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
}

MultiPhotoGalleryDialog::MultiPhotoGalleryDialog(SalesApi& api, Json article, std::vector<Json> photos, int initialIndex,
                                                 bool manage, std::function<QCoro::Task<void>()> onChanged,
                                                 QWidget* window)
    : QDialog(window, Qt::FramelessWindowHint), m_api(&api),
      m_state(new MultiPhotoGalleryState(api, std::move(article), std::move(photos), initialIndex, std::move(onChanged), this)),
      m_manage(manage)
{
    setObjectName(QStringLiteral("photo-gallery"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A dialog is a window of its own, so its geometry is in screen coordinates; mapping the
    // parent window's corner makes the gallery cover exactly that window's area.
    if (window) setGeometry(QRect(window->mapToGlobal(QPoint()), window->size()));
    // The default questions. setPrompts() can replace both, and the buttons pass whatever is set
    // at the moment of the click.
    m_prompts.label = [this](QString current) { return askLabel(this, std::move(current)); };
    m_prompts.confirmDelete = [this](QString name, bool offer) { return askDelete(this, std::move(name), offer); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(Space::l, Space::m, Space::s, Space::s);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::hair);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("gallery-title"));
    styleLabel(m_title, tone(Palette::onDark), nabruFont(TextSize::cardTitle, Weight::semibold), 1.2);
    m_caption = new QLabel;
    m_caption->setObjectName(QStringLiteral("gallery-caption"));
    styleLabel(m_caption, tone(Palette::onDarkSoft), nabruFont(TextSize::label), 1.2);
    texts->addWidget(m_title);
    texts->addWidget(m_caption);
    header->addLayout(texts, 1);
    m_rename = darkButton(pencilIcon(tone(Palette::onDark)), QStringLiteral("Rename colour label"), "gallery-rename");
    m_delete = darkButton(binIcon(tone(Palette::danger)), QStringLiteral("Delete additional photo"), "gallery-delete-button");
    auto* close = darkButton(markIcon(Mark::Close, tone(Palette::onDark)), QStringLiteral("Close gallery"), "gallery-close");
    header->addWidget(m_rename);
    header->addWidget(m_delete);
    header->addWidget(close);
    column->addLayout(header);
    // The returned task is not awaited: a QCoro task starts running at the call and goes on by
    // itself after the task object is dropped.
    connect(m_rename, &QToolButton::clicked, this, [this] { m_state->renameCurrent(m_prompts); });
    connect(m_delete, &QToolButton::clicked, this, [this] { m_state->deleteCurrent(m_prompts); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    m_progress = new NabruProgress;
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("gallery-error"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(Space::l, 0, Space::l, 0);
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label), 1.3);
    column->addWidget(m_error);

    auto* area = new QWidget;
    auto* stack = new QHBoxLayout(area);
    stack->setContentsMargins(Space::m, 0, Space::m, 0);
    m_previous = darkButton(markIcon(Mark::ChevronLeft, tone(Palette::onDark)), QStringLiteral("Previous photo"), "gallery-previous");
    m_next = darkButton(markIcon(Mark::ChevronRight, tone(Palette::onDark)), QStringLiteral("Next photo"), "gallery-next");
    // Hidden arrows keep their room, so the photo stays centred on the first and last page.
    for (QToolButton* arrow : {m_previous, m_next}) {
        QSizePolicy policy = arrow->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        arrow->setSizePolicy(policy);
    }
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("gallery-pages"));
    stack->addWidget(m_previous);
    stack->addWidget(m_pages, 1);
    stack->addWidget(m_next);
    column->addWidget(area, 1);
    connect(m_previous, &QToolButton::clicked, this, [this] { m_state->setIndex(m_state->index() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_state->setIndex(m_state->index() + 1); });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("gallery-strip"));
    scroll->setFixedHeight(kStripHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_stripRow = new QWidget;
    auto* row = new QHBoxLayout(m_stripRow);
    row->setContentsMargins(Space::l, Space::s, Space::l, Space::s);
    row->setSpacing(Space::s);
    scroll->setWidget(m_stripRow);
    // The row is still empty here and gets its tiles in rebuildPages(). Without this it would keep
    // the size it had when it was handed to the scroll area.
    scroll->setWidgetResizable(true);
    m_strip = scroll;
    column->addWidget(m_strip);

    connect(m_state, &MultiPhotoGalleryState::changed, this, &MultiPhotoGalleryDialog::refresh);
    connect(m_state, &MultiPhotoGalleryState::closeRequested, this, &QDialog::accept);
    // Nothing has been drawn yet and the state emits no signal on its own at the start, so the
    // first fill is called directly.
    refresh();
}

// Rebuilds pages and tiles when the ids, the versions or their order differ from the last build;
// two photos give a key such as "p1@3;p2@1;". With an equal key the pages stay, and so do their
// zoom and pan. New pages start at zoom 1.0.
void MultiPhotoGalleryDialog::rebuildPages()
{
    QString key;
    for (const Json& entry : m_state->photos()) key += entryText(entry, "id") + QLatin1Char('@') + entryText(entry, "version") + QLatin1Char(';');
    if (key == m_builtFor) return;
    m_builtFor = key;
    // New pages: nothing to slide from.
    m_shownIndex = -1;
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        m_pages->removeWidget(page);
        // removeWidget() takes the page out of the stack without deleting it. Deletion waits for
        // the event loop, so event handling still in progress does not lose its widget.
        page->deleteLater();
    }
    auto* row = static_cast<QHBoxLayout*>(m_stripRow->layout());
    // takeAt() hands the layout item over to this code, while the widget in it still belongs to
    // the row, so the two are freed separately. The trailing stretch has no widget.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto& photos = m_state->photos();
    for (int i = 0; i < int(photos.size()); ++i) {
        const ThumbPhoto photo{m_state->articleId(), entryText(photos[size_t(i)], "id"), entryText(photos[size_t(i)], "version")};
        const auto swipe = [this](int step) { m_state->setIndex(m_state->index() + step); };
        m_pages->addWidget(new ZoomPage(*m_api, photo, swipe, m_pages));
        auto* tile = new StripTile(*m_api, photo, m_stripRow);
        // The number at the end of the name is the photo's index; eventFilter() reads it back to
        // find which tile was clicked.
        tile->setObjectName(QStringLiteral("gallery-strip-%1").arg(i));
        tile->installEventFilter(this);
        row->addWidget(tile);
    }
    row->addStretch();
}

void MultiPhotoGalleryDialog::refresh()
{
    // The list is empty once the last photo has been deleted. The dialog is closing then, and
    // send() still emits changed(), so the old pages are left alone.
    if (m_state->photos().empty()) return;
    // Comes before the index comparison, because new pages set m_shownIndex to -1 and so turn off
    // the slide for this pass.
    rebuildPages();
    const int index = m_state->index();
    const int count = int(m_state->photos().size());
    if (index != m_shownIndex && m_shownIndex >= 0 && m_shownIndex < m_pages->count()) slide(m_shownIndex, index);
    else m_pages->setCurrentIndex(index);
    m_shownIndex = index;
    m_title->setText(m_state->title());
    m_caption->setText(m_state->caption());
    // Managing is offered by the caller; each change also needs its own right.
    const bool changes = m_manage && !m_state->currentIsMain() && m_api;
    m_rename->setVisible(changes && m_api->can(QStringLiteral("catalogue.photo"), false));
    m_delete->setVisible(changes && m_api->can(QStringLiteral("catalogue.photo.delete"), false));
    m_rename->setEnabled(!m_state->busy());
    m_delete->setEnabled(!m_state->busy());
    m_progress->setVisible(m_state->busy());
    m_error->setVisible(m_state->error().has_value());
    m_error->setText(m_state->error().value_or(QString()));
    m_previous->setVisible(index >= 1);
    m_next->setVisible(index + 1 < count);
    m_strip->setVisible(count >= 2);
    auto* row = m_stripRow->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* tile = dynamic_cast<StripTile*>(row->itemAt(i)->widget())) tile->setShown(i == index);
}

void MultiPhotoGalleryDialog::slide(int from, int to)
{
    // A slide still running ends where it was going.
    delete m_slide.data();
    for (int i = 0; i < m_pages->count(); ++i) m_pages->widget(i)->move(0, 0);
    QWidget* leaving = m_pages->widget(from);
    QWidget* coming = m_pages->widget(to);
    const int duration = m_slideMs > 0 ? m_slideMs : kArrowSlideMs;
    // The duration counts for one slide: 200 ms after a tile, otherwise 220. It is cleared before
    // the early return, so a jump without motion uses it up as well.
    m_slideMs = 0;
    if (!leaving || !coming || !motionAllowed() || !isVisible() || m_pages->width() <= 0) {
        m_pages->setCurrentIndex(to);
        return;
    }
    // The page left behind goes on as a picture beside the one coming in.
    auto* picture = new QLabel(m_pages);
    picture->setObjectName(QStringLiteral("gallery-slide"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken while the old page is still the current one and at its resting place.
    picture->setPixmap(leaving->grab());
    picture->setGeometry(leaving->geometry());
    m_pages->setCurrentIndex(to);
    picture->show();
    picture->raise();
    const int width = m_pages->width();
    // Going from index 1 to 2 gives 1: the picture leaves to the left and the new page enters from
    // the right. On 800 wide pages at the halfway value of 0.5, the picture is at -400 and the
    // page at 400.
    const int direction = to > from ? 1 : -1;
    auto* motion = new QVariantAnimation(picture);
    m_slide = picture;
    motion->setDuration(duration);
    motion->setEasingCurve(Motion::easeOutCubic());
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    // The pages can be rebuilt during a slide, which deletes this one while the picture and its
    // animation go on.
    const QPointer<QWidget> page(coming);
    connect(motion, &QVariantAnimation::valueChanged, picture, [picture, page, width, direction](const QVariant& value) {
        const int moved = qRound(value.toDouble() * width);
        picture->move(-direction * moved, 0);
        if (page) page->move(direction * (width - moved), 0);
    });
    connect(motion, &QVariantAnimation::finished, picture, [picture, page] {
        if (page) page->move(0, 0);
        // The animation is a child of the picture and is emitting this very signal, so the
        // deletion is put off until control returns to the event loop.
        picture->deleteLater();
    });
    // Set before the start, so the new page is not seen at its final place first.
    coming->move(direction * width, 0);
    motion->start();
}

qreal MultiPhotoGalleryDialog::zoom() const
{
    // ZoomPage has no Q_OBJECT, so a dynamic_cast is used here where qobject_cast would not work.
    // Without a page the zoom counts as 1.0.
    auto* page = dynamic_cast<ZoomPage*>(m_pages->currentWidget());
    return page ? page->zoom() : 1.0;
}

void MultiPhotoGalleryDialog::zoomBy(qreal factor)
{
    if (auto* page = dynamic_cast<ZoomPage*>(m_pages->currentWidget())) page->zoomBy(factor);
}

// The window itself is translucent, so this fill supplies the backdrop behind the header, the
// pages and the strip.
void MultiPhotoGalleryDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tone(Palette::galleryGround));
}

bool MultiPhotoGalleryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name.startsWith(QLatin1String("gallery-strip-"))) {
            // Set before setIndex(), which runs refresh() and slide() before it returns. A release
            // on "gallery-strip-3" goes to index 3.
            m_slideMs = kTileSlideMs;
            m_state->setIndex(name.mid(int(qstrlen("gallery-strip-"))).toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keys other than Left and Right go to QDialog, which keeps Escape closing the gallery.
void MultiPhotoGalleryDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left) m_state->setIndex(m_state->index() - 1);
    else if (event->key() == Qt::Key_Right) m_state->setIndex(m_state->index() + 1);
    else QDialog::keyPressEvent(event);
}

QCoro::Task<void> openGallery(QWidget* context, SalesApi& api, bool manage, Json article,
                              std::function<QCoro::Task<void>()> onChanged, std::vector<Json> photos, int initialIndex)
{
    if (photos.empty() || !context) co_return;
    // The dialog deletes itself on closing, so it is held by a QPointer and checked after the
    // wait.
    const QPointer<MultiPhotoGalleryDialog> dialog = new MultiPhotoGalleryDialog(
        api, std::move(article), std::move(photos), initialIndex, manage, std::move(onChanged), context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogFinished(dialog);
    // If the dialog still exists, its state is marked closed, so a change whose question is still
    // open ends without sending anything. If it is gone, its state went with it.
    if (dialog) dialog->state().markClosed();
}
