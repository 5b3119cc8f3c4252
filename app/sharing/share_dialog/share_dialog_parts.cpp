/*
 * Supplies the pieces the share dialog is built from: decoded pictures with a cache, reuse of
 * drawn widgets, two painted widgets, line icons, and small row and text builders. A picture
 * request is answered at once from the kept results or joins a list of waiters, and one worker
 * decode per key and bytes then answers the whole list. Reuse goes in rounds: startDrawing turns
 * what the last round kept into the offer, take hands parts out, and keep records them for the
 * next round.
 */
#include "sharing/share_dialog/share_dialog_parts.h"

#include "kit/kit_clamped_text.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "photos_barcodes/photo_load.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>

namespace {

constexpr qreal kBodyLine = 1.45;
constexpr int kSwitchWidth = 40;
constexpr int kSwitchHeight = 22;
constexpr int kKnobInset = 3;
constexpr qreal kDisabledOpacity = 0.45;
// The tallest card in proportion to its width that is decoded at the full width.
constexpr int kCardAspectLimit = 4;
constexpr qint64 kLargestCardFile = 64LL * 1024 * 1024;

// Compares address and length, not content, so an equal copy held elsewhere counts as different
// bytes. The address can be relied on because the kept array holds its data while it is compared.
bool sameBytes(const QByteArray& kept, const QByteArray& asked)
{
    return kept.constData() == asked.constData() && kept.size() == asked.size();
}

void strokeLine(QPainter& painter, qreal x1, qreal y1, qreal x2, qreal y2)
{
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

}  // namespace

ShareImages::ShareImages(QObject* parent) : QObject(parent) {}

// Offers left over from the round before are dropped here. Only the records go, the widgets stay
// with their parents. A part that was taken but not kept again is not offered next time.
void ShareReuse::startDrawing()
{
    m_offered = std::move(m_kept);
    m_kept.clear();
}

QWidget* ShareReuse::take(const QString& key, const QString& look)
{
    const auto offered = m_offered.constFind(key);
    // The widget may have been deleted since it was kept, which leaves the pointer null although
    // key and look still match.
    if (offered == m_offered.cend() || offered->look != look || !offered->widget) return nullptr;
    QWidget* part = offered->widget;
    m_offered.remove(key);
    return part;
}

void ShareReuse::keep(const QString& key, const QString& look, QWidget* part)
{
    m_kept.insert(key, {look, part});
}

void ShareImages::photo(const QString& key, const QByteArray& bytes, QSize pixels, QObject* receiver, Shown shown)
{
    // The size belongs to the key, so one photo at two sizes has two entries: key p in a 120 by 90
    // box becomes p|120x90. The numbers go in before the key is joined, so a percent sign in the
    // key is not read as a placeholder.
    const QString sized = key + QStringLiteral("|%1x%2").arg(pixels.width()).arg(pixels.height());
    request(sized, bytes, [bytes, pixels] { return decodePhoto(bytes, pixels, PhotoFit::contain); }, receiver,
            std::move(shown));
}

void ShareImages::card(const QString& path, int width, QObject* receiver, Shown shown)
{
    const QString sized = QStringLiteral("card:") + path + QStringLiteral("|%1").arg(width);
    request(sized, QByteArray(), [path, width] {
        QFile file(path);
        // Files up to and including 64 MiB, 67108864 bytes, are read; a larger or unopenable one
        // reaches the caller as a null picture.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestCardFile) return QImage();
        // At width 300 the box is 300 by 1200. A card of 600 by 1200 fills the width, while one of
        // 600 by 3000 is bounded by the height and comes out 240 across.
        return decodePhoto(file.readAll(), QSize(width, width * kCardAspectLimit), PhotoFit::contain);
    }, receiver, std::move(shown));
}

// A kept picture is passed to `shown` before this returns, so the caller must be ready for that.
// Otherwise the receiver guards the callback: if it is null or destroyed by the time the decode
// ends, the callback is not run.
void ShareImages::request(const QString& key, const QByteArray& source, std::function<QImage()> job,
                          QObject* receiver, Shown shown)
{
    if (const auto done = m_done.constFind(key); done != m_done.cend() && sameBytes(done->source, source)) {
        shown(done->picture);
        return;
    }
    // The bytes belong to the waiting key, so the same key with other bytes starts its own decode
    // instead of getting the picture of the first.
    const QString waitKey = key + QLatin1Char('#') + shareui::bytesIdentity(source);
    // Read before the append, since indexing the hash creates the entry and a decode would then
    // seem to be running already.
    const bool running = m_waiting.contains(waitKey);
    m_waiting[waitKey].append({receiver, std::move(shown)});
    if (!running) decode(key, waitKey, source, std::move(job));
}

// Parameters are taken by value because the coroutine outlives the call that started it. Holding
// `source` also keeps its address from being reused while waitKey names it.
QCoro::Task<void> ShareImages::decode(QString key, QString waitKey, QByteArray source, std::function<QImage()> job)
{
    QPointer<ShareImages> self(this);
    const QImage image = co_await QtConcurrent::run(job);
    // This object may have been destroyed while the worker ran; no member may be touched then.
    if (!self) co_return;
    const QPixmap picture = QPixmap::fromImage(image);
    m_done.insert(key, {source, picture});
    // The result is stored and the list taken out before a callback runs, so a callback that asks
    // for the same picture is answered from m_done and does not alter the list being walked.
    const QList<Waiter> waiters = m_waiting.take(waitKey);
    for (const Waiter& waiter : waiters)
        if (waiter.receiver) waiter.shown(picture);
}

FittedImage::FittedImage(int height, QString failure, QWidget* parent)
    : QWidget(parent), m_failureLabel(new QLabel(failure, this))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_failureLabel->setObjectName(QStringLiteral("share-image-failure"));
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    styleLabel(m_failureLabel, tone(Palette::muted), nabruFont(TextSize::small), kBodyLine);
    layout->addWidget(m_failureLabel);
    m_failureLabel->hide();
}

// A null picture means a decode that ended without an image. Until the first call both shown() and
// failed() are false. With an empty failure text the label stays hidden and the box blank.
void FittedImage::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    m_failed = picture.isNull();
    m_failureLabel->setVisible(m_failed && !m_failureLabel->text().isEmpty());
    update();
}

void FittedImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPhoto(painter, QRectF(rect()), m_picture, PhotoFit::contain);
}

ShareSwitch::ShareSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ShareSwitch::sizeHint() const
{
    return {kSwitchWidth, kSwitchHeight};
}

void ShareSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    // At 40 by 22 the track is 39 by 21, which makes the radius 10.5 and the knob 15 across. The
    // knob's left edge then stands at 3.5 when off and at 21.5 when on.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(tone(Palette::outlinedBorder)));
    painter.setBrush(isChecked() ? tone(Palette::primary) : tone(Palette::disabledFill));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(Palette::surface));
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

QIcon shareMarkIcon(ShareMark mark, const QColor& color)
{
    switch (mark) {
    case ShareMark::Folder:
        return drawnIcon([](QPainter& p) {
            QPainterPath folder;
            folder.moveTo(3.5, 7);
            folder.lineTo(3.5, 18);
            folder.quadTo(3.5, 19, 4.5, 19);
            folder.lineTo(19.5, 19);
            folder.quadTo(20.5, 19, 20.5, 18);
            folder.lineTo(20.5, 9);
            folder.quadTo(20.5, 8, 19.5, 8);
            folder.lineTo(11.5, 8);
            folder.lineTo(9.5, 5.5);
            folder.lineTo(4.5, 5.5);
            folder.quadTo(3.5, 5.5, 3.5, 7);
            p.drawPath(folder);
        }, color);
    case ShareMark::Share:
        return drawnIcon([](QPainter& p) {
            p.drawEllipse(QPointF(17.5, 6), 2.5, 2.5);
            p.drawEllipse(QPointF(6.5, 12), 2.5, 2.5);
            p.drawEllipse(QPointF(17.5, 18), 2.5, 2.5);
            // The lines end at the rims of the circles: (8.7, 10.8) lies about 2.5, the radius,
            // from the centre (6.5, 12).
            strokeLine(p, 8.7, 10.8, 15.3, 7.2);
            strokeLine(p, 8.7, 13.2, 15.3, 16.8);
        }, color);
    case ShareMark::Copy:
        return drawnIcon([](QPainter& p) {
            p.drawRoundedRect(QRectF(8.5, 8.5, 11, 12), 2, 2);
            QPainterPath back;
            back.moveTo(15.5, 5.5);
            back.lineTo(15.5, 4.5);
            back.quadTo(15.5, 3.5, 14.5, 3.5);
            back.lineTo(5.5, 3.5);
            back.quadTo(4.5, 3.5, 4.5, 4.5);
            back.lineTo(4.5, 15.5);
            back.quadTo(4.5, 16.5, 5.5, 16.5);
            back.lineTo(6, 16.5);
            p.drawPath(back);
        }, color);
    case ShareMark::ImageMissing:
        return drawnIcon([](QPainter& p) {
            p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
            QPainterPath hills;
            hills.moveTo(4.5, 16.5);
            hills.lineTo(9, 12);
            hills.lineTo(12, 15);
            hills.lineTo(14.5, 12.5);
            hills.lineTo(19.5, 17);
            p.drawPath(hills);
            strokeLine(p, 3, 3, 21, 21);
        }, color);
    }
    return {};
}

namespace shareui {

void addGap(QVBoxLayout* layout, int height)
{
    layout->addWidget(gap(height, layout->parentWidget()));
}

QLabel* line(const QString& text, const QColor& color, qreal size, QWidget* parent, int weight)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text shows markup characters in names and messages as typed instead of interpreting
    // them.
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, color, nabruFont(size, weight), kBodyLine);
    return label;
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    QLabel* label = bodyText(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QWidget* tickRow(const QString& name, const QString& text, const QString& subtitle, bool ticked, bool enabled,
                 std::function<void(bool)> changed, QWidget* parent, qreal textSize, int lines)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name + QStringLiteral("-row"));
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(Space::sm);
    auto* box = new QCheckBox(row);
    box->setObjectName(name);
    box->setAccessibleName(text);
    box->setChecked(ticked);
    box->setEnabled(enabled);
    across->addWidget(box, 0, Qt::AlignTop);

    auto* words = new QWidget(row);
    QVBoxLayout* down = column(words);
    const qreal size = textSize > 0 ? textSize : TextSize::body;
    if (lines > 0) {
        auto* clamped = new ClampedText(lines, tone(enabled ? Palette::text : Palette::disabledText), nabruFont(size), words);
        clamped->setObjectName(name + QStringLiteral("-text"));
        clamped->setText(text);
        // Rows side by side stand as high whether their text takes one line or all of them.
        clamped->setFixedHeight(lines * QFontMetrics(clamped->font()).lineSpacing());
        down->addWidget(clamped);
    } else {
        QLabel* label = line(text, tone(enabled ? Palette::text : Palette::disabledText), size, words);
        label->setObjectName(name + QStringLiteral("-text"));
        down->addWidget(label);
    }
    if (!subtitle.isEmpty()) down->addWidget(caption(subtitle, words));
    across->addWidget(words, 1);
    // The tap goes through click(), so it takes the same path as a click on the box itself and is
    // reported through toggled.
    if (enabled) onTap(words, [box] { box->click(); });
    // Connected after setChecked, so the starting value is not reported as a change.
    QObject::connect(box, &QCheckBox::toggled, row, [changed = std::move(changed)](bool on) { changed(on); });
    return row;
}

QWidget* switchRow(const QString& name, const QString& text, bool on, bool enabled, std::function<void(bool)> changed,
                   QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(Space::m);
    QLabel* label = line(text, tone(enabled ? Palette::text : Palette::disabledText), TextSize::body, row, Weight::semibold);
    across->addWidget(label, 1);
    auto* toggle = new ShareSwitch(row);
    toggle->setObjectName(name);
    toggle->setAccessibleName(text);
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    across->addWidget(toggle, 0, Qt::AlignVCenter);
    if (enabled) onTap(label, [toggle] { toggle->click(); });
    QObject::connect(toggle, &QAbstractButton::toggled, row, [changed = std::move(changed)](bool value) { changed(value); });
    return row;
}

QPushButton* named(QPushButton* button, const QString& name)
{
    button->setObjectName(name);
    return button;
}

QPushButton* placeButton(QLayout* layout, QPushButton* button, const QString& name, bool enabled,
                         std::function<void()> action)
{
    button->setObjectName(name);
    button->setEnabled(enabled);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    layout->addWidget(button);
    return button;
}

// Bytes are named by where they are held: whoever asks holds them, so the address is not reused
// meanwhile.
QString bytesIdentity(const QByteArray& bytes)
{
    return QStringLiteral("%1:%2").arg(quintptr(bytes.constData())).arg(bytes.size());
}

QString text(const Json& value)
{
    return qs(jsonText(value));
}

QString textAt(const Json& map, const char* key)
{
    // A value that is no object and a key that is absent both read as empty text.
    if (!map.is_object()) return {};
    const auto found = map.find(key);
    return found == map.end() ? QString() : text(*found);
}

QString rowId(const std::optional<Json>& row)
{
    return row ? textAt(*row, "id") : QString();
}

}  // namespace shareui
