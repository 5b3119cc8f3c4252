/*
 * Stacks and paints the photo area at the top of an article card: the photo tile lowest, the
 * card's border over it and the controls above both. No layout manages these children. Each resize
 * gives tile and border the whole area, restores their stacking and puts the controls in their
 * corners, and `placeControls()` has to run again whenever a control changes its size. The tile's
 * outline and the border line come from one path, so the photo ends exactly where the border is
 * drawn.
 */
#include "catalogue/article_card_photo.h"

#include "catalogue/article_photo_tile.h"
#include "catalogue/catalogue_marks.h"
#include "kit/motion_hover_card.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kInset = Space::xs;
constexpr qreal kPlateOpacity = 0.94;
constexpr qreal kPlateRadius = 9;
constexpr int kPlatePadding = Space::xs;
constexpr qreal kChipOpacity = 0.68;
constexpr int kChipMark = 14;
constexpr int kChipPadX = 8;
constexpr int kChipHeight = 24;
constexpr int kChipGap = 5;
constexpr qreal kChipTextSize = TextSize::micro;
constexpr int kChipWeight = Weight::semibold;
constexpr int kSquareHint = 260;
constexpr int kViewPlate = 30;
constexpr qreal kViewPlateOpacity = 0.48;
constexpr qreal kViewPlateRadius = 10;

QPainterPath cardOutline(const QRectF& area)
{
    // The card's own rounded box: it runs on below the photo, so only its top corners show here.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(area.left() + 0.5, area.top() + 0.5, area.width() - 1, area.height() + 2 * Radius::hoverCard),
                         Radius::hoverCard, Radius::hoverCard);
    return shape;
}

// The tick box's white plate. A press on its rim counts as a press on the tick box: the plate is
// part of the control, not of the card behind it.
class TickPlate : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface, kPlateOpacity), kPlateRadius); }
    // Accepting the press keeps it from reaching the card, which would take it as a tap, and makes
    // the release arrive here as well.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        auto* tick = findChild<QCheckBox*>();
        // A press dragged off the plate before the release does nothing. `click()` flips the box
        // and emits `clicked`, just as a press on the box itself does, so the card's handler runs
        // either way.
        if (event->button() == Qt::LeftButton && tick && rect().contains(event->position().toPoint())) tick->click();
    }
};

// Draws the card's border over the photo's edge, so the top corners stay smooth over the photo.
class CardRim : public QWidget
{
public:
    CardRim(NabruHoverCard* card, QWidget* parent) : QWidget(parent), m_card(card)
    {
        // The rim covers the whole photo, so without this it would take the presses meant for what
        // lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_card) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is asked of the card at every paint and not stored, so the line follows the
        // card's present border.
        painter.setPen(QPen(m_card->currentBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cardOutline(QRectF(rect())));
    }

private:
    QPointer<NabruHoverCard> m_card;
};

// The inspect or gallery button: its white mark on a dark plate, readable over any photo.
class ViewPlateButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    [[nodiscard]] QSize sizeHint() const override { return {kViewPlate, kViewPlate}; }

protected:
    // The base class is not called, so no tool button frame or text is drawn: just the plate and
    // the icon the card has set, centred on it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::text, kViewPlateOpacity));
        painter.drawRoundedRect(QRectF(rect()), kViewPlateRadius, kViewPlateRadius);
        const QRect mark(QPoint((width() - Size::mark) / 2, (height() - Size::mark) / 2), QSize(Size::mark, Size::mark));
        icon().paint(&painter, mark);
    }
};

}  // namespace

PhotoCountChip::PhotoCountChip(QWidget* parent) : QAbstractButton(parent)
{
    setFont(nabruFont(kChipTextSize, kChipWeight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize PhotoCountChip::sizeHint() const
{
    const int text = QFontMetrics(font()).horizontalAdvance(this->text());
    // A text 50 wide gives 8 + 14 + 5 + 50 + 8 = 85 by 24. `paintEvent()` uses the same parts and
    // starts the text at 27, so a change to the padding or gap must hold for both.
    return {kChipPadX + kChipMark + kChipGap + text + kChipPadX, kChipHeight};
}

void PhotoCountChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * kChipOpacity)));
    painter.drawRoundedRect(box, Radius::chip, Radius::chip);
    const QColor white = tone(Palette::surface);
    const QRectF mark(kChipPadX, (box.height() - kChipMark) / 2, kChipMark, kChipMark);
    paintCatalogueMark(painter, CatalogueMark::Collections, mark, white);
    painter.setPen(white);
    painter.setFont(font());
    painter.drawText(box.adjusted(kChipPadX + kChipMark + kChipGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Members are initialised in the order the header declares them, so `m_tickPlate` must stay
// declared before `m_tick`, which takes it as its parent.
ArticleCardPhoto::ArticleCardPhoto(SalesApi& api, const Json& record, NabruHoverCard* card, QWidget* parent)
    : QWidget(parent), m_tile(new CataloguePhoto(api, record, this)), m_rim(new CardRim(card, this)),
      m_tickPlate(new TickPlate(this)), m_tick(new QCheckBox(m_tickPlate)), m_chip(new PhotoCountChip(this)),
      m_view(new ViewPlateButton(this))
{
    m_view->setObjectName(QStringLiteral("photoViewButton"));
    m_view->setCursor(Qt::PointingHandCursor);
    m_view->setFocusPolicy(Qt::NoFocus);
    // Hidden until the card knows the number of photos and the user's right; `refreshSelection()`
    // then decides.
    m_view->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Together with `heightForWidth()`, which returns the width itself, this keeps the area
    // square: 220 wide asks for 220 high.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* plate = new QHBoxLayout(m_tickPlate);
    plate->setContentsMargins(kPlatePadding, kPlatePadding, kPlatePadding, kPlatePadding);
    plate->addWidget(m_tick);
    m_tick->setCursor(Qt::PointingHandCursor);
    m_tick->setObjectName(QStringLiteral("articleTick"));
    m_chip->setObjectName(QStringLiteral("photoCountChip"));
}

QSize ArticleCardPhoto::sizeHint() const
{
    return {kSquareHint, kSquareHint};
}

// Each control gets its size before its position, because the chip is placed from the bottom edge
// and the view button from the right. With an inset of 6, a chip 24 high in an area 220 high would
// sit at 190.
void ArticleCardPhoto::placeControls()
{
    m_tickPlate->adjustSize();
    m_tickPlate->move(kInset, kInset);
    m_chip->resize(m_chip->sizeHint());
    m_chip->move(kInset, height() - kInset - m_chip->height());
    m_view->adjustSize();
    m_view->move(width() - kInset - m_view->width(), kInset);
}

void ArticleCardPhoto::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tile->setGeometry(rect());
    m_rim->setGeometry(rect());
    // Each `raise()` puts its widget on top of all the others, so the order counts: the rim first,
    // to lie over the photo, then the controls, to lie over the rim.
    m_rim->raise();
    m_tickPlate->raise();
    m_chip->raise();
    m_view->raise();
    placeControls();
    // The photo's ink stops at the middle of the card's border, which the rim draws over it.
    m_tile->setOutline(cardOutline(QRectF(rect())));
}
