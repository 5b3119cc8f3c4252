// The chips naming the chosen recipients: company, number and, once sending runs, progress.
#include "sharing/recipients/recipient_picker.h"

#include "api/record_reader.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_icons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int kRowHeight = 58;
constexpr int kChipGap = 7;
// The narrowest a label is asked to become. When the chips do not fit even then, the strip grows
// wider than its area and scrolls sideways.
constexpr int kLeastLabelWidth = 160;
constexpr int kRemoveSize = 22;
// A 14 mark centred in the 22 button leaves 4 free on each side, so the click target is larger
// than the cross.
constexpr int kRemoveMark = 14;
// The remove control's own box pads the chip's end.
constexpr int kChipEndPad = Space::xxs;

// The tick's points are fractions of the box's width, for y as well as x, so the drawing scales
// with the icon but expects a square box. The tint colours the disc, while the tick keeps the
// on-dark tone.
QIcon filledCheck(const QColor& color)
{
    return paintedIcon([](QPainter& p, const QRectF& box, const QColor& tint) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(box);
        QPen pen(tone(Palette::onDark), box.width() / 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal w = box.width();
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.28, box.top() + w * 0.52);
        tick.lineTo(box.left() + w * 0.44, box.top() + w * 0.67);
        tick.lineTo(box.left() + w * 0.72, box.top() + w * 0.36);
        p.drawPath(tick);
    }, color);
}

// Without recipients, or for an id that has no statuses, the answer is 0, so a chip can ask before
// any sending has begun.
int successfulCount(const CatalogueRecipients* recipients, const QString& id)
{
    if (!recipients || !recipients->statuses.contains(id)) return 0;
    int count = 0;
    for (const QString& status : recipients->statuses.value(id))
        if (CatalogueRecipients::successful(status)) ++count;
    return count;
}

class RecipientChip : public QWidget
{
public:
    // An empty onRemove leaves out the remove button and an empty onOpen leaves the chip without a
    // tap action. Both arrive as references, so the handlers below capture copies of the
    // functions, the id and the entry: the chip lives on after this call.
    RecipientChip(const Json& entry, bool selected, int successful, int itemCount,
                  const std::function<void(const Json&)>& onOpen, const std::function<void(const QString&)>& onRemove,
                  QWidget* parent)
        : QWidget(parent), m_selected(selected)
    {
        const QString id = idOf(entry);
        const QString text = catalogueRecipientChipText(entry, successful, itemCount);
        setObjectName(QStringLiteral("recipient-chip-") + id);
        // Read by the share dialog's pictures and tests.
        setProperty("selected", selected);
        setToolTip(text);
        setAccessibleName(text);
        // Maximum lets a chip shrink below its size hint but not grow past it; spare width goes to
        // the strip's closing stretch.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Space::sm, Space::xs, onRemove ? kChipEndPad : Space::m, Space::xs);
        row->setSpacing(Space::xs);

        // Without the itemCount test, 0 of 0 would count as complete and a chip with nothing to
        // send would carry the tick. 3 of 3 gets the tick, 2 of 3 the person.
        const bool complete = itemCount > 0 && successful == itemCount;
        auto* mark = new QLabel(this);
        mark->setObjectName(complete ? QStringLiteral("recipient-chip-done") : QStringLiteral("recipient-chip-person"));
        const QIcon icon = complete ? filledCheck(tone(Palette::primary))
                                    : settingsIcon(QStringLiteral("person"), tone(Palette::primary));
        mark->setPixmap(icon.pixmap(Size::mark, Size::mark));
        row->addWidget(mark);

        // The whole text where the row has room; cut short only as far as crowded chips need.
        auto* label = new ElidedText(text, nabruFont(TextSize::small, Weight::semibold), tone(Palette::text), QWIDGETSIZE_MAX, this);
        label->setObjectName(QStringLiteral("recipient-chip-label"));
        label->setLeastWidth(kLeastLabelWidth);
        row->addWidget(label);

        if (onRemove) {
            auto* remove = iconButton(markIcon(Mark::Close, tone(Palette::primary)), QStringLiteral("Remove ") + text, this);
            remove->setObjectName(QStringLiteral("recipient-chip-remove"));
            remove->setIconSize(QSize(kRemoveMark, kRemoveMark));
            remove->setFixedSize(kRemoveSize, kRemoveSize);
            QObject::connect(remove, &QToolButton::clicked, this, [onRemove, id] { onRemove(id); });
            row->addWidget(remove);
        }
        if (onOpen) onTap(this, [onOpen, entry] { onOpen(entry); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A stroke is centred on its path, so the half pixel inset keeps the outer half of a one
        // pixel line inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
        painter.fillPath(shape, tone(m_selected ? Palette::chipSelected : Palette::surface));
        painter.setPen(QPen(tone(m_selected ? Palette::primary : Palette::chipBorder), Size::line));
        painter.drawPath(shape);
    }

private:
    bool m_selected;
};

}  // namespace

// An entry without a phone reads "primary". For company "Shop", no phone and 2 successes out of 5
// the text is "Shop · primary · 2/5"; with itemCount 0 the last part is dropped, giving "Shop ·
// primary".
QString catalogueRecipientChipText(const Json& entry, int successful, int itemCount)
{
    QString phone = textAt(entry, "recipientPhone");
    if (phone.isEmpty()) phone = QStringLiteral("primary");
    QString text = textAt(entry, "company") + QStringLiteral(" · ") + phone;
    if (itemCount >= 1) text += QStringLiteral(" · %1/%2").arg(successful).arg(itemCount);
    return text;
}

// No activeId draws every chip unselected, null recipients counts no successes, and itemCount 0
// leaves the counts out of the texts. The chips are fixed once made: a change in the entries or
// the progress needs a new area.
QWidget* catalogueRecipientChips(const std::vector<Json>& entries, const std::optional<QString>& activeId,
                                 std::function<void(const Json&)> onOpen, std::function<void(const QString&)> onRemove,
                                 const CatalogueRecipients* recipients, int itemCount, QWidget* parent)
{
    auto* area = new ClearScrollArea(parent);
    area->setObjectName(QStringLiteral("recipient-chips"));
    area->setFixedHeight(kRowHeight);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip follows the viewport's width but not below its own minimum, so crowded chips are
    // squeezed first and scrolled only after that.
    area->setWidgetResizable(true);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kChipGap);
    for (const Json& entry : entries) {
        const QString id = idOf(entry);
        row->addWidget(new RecipientChip(entry, activeId && *activeId == id, successfulCount(recipients, id), itemCount,
                                         onOpen, onRemove, strip),
                       0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    area->setWidget(strip);
    return area;
}
