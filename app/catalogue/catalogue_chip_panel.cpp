// The applied-filter chips with "Clear filters": a card beside the catalogue or a collapsible row above it.
#include "catalogue/catalogue_filter_controls.h"

#include "catalogue/catalogue_marks.h"
#include "kit/kit_layouts.h"
#include "kit/kit_wrap_row.h"
#include "kit/kit_buttons.h"
#include "kit/kit_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kChipTextWidth = 190;
constexpr int kFullAreaHeight = 420;
constexpr int kCompactAreaHeight = 220;
constexpr int kChipGap = Space::s;
constexpr int kFullPadding = Space::l;
constexpr int kCompactPadding = Space::ml;
// The 14-pixel icon sits centred in a 22-pixel button, which leaves (22 - 14) / 2 = 4 pixels
// around it that still take the click.
constexpr int kRemoveSize = 22;
constexpr int kRemoveMark = 14;
// The remove control's own box pads the chip's end: less room is left after it than before the label.
constexpr int kChipEndPad = 5;
// The compact row's memory, kept on its holder: a panel of the other form may replace this one
// while the page lives.
constexpr auto kExpandedMemory = "catalogueChipsExpanded";
// Both names are dynamic properties on the parent widget: remember() writes them and the
// constructor reads them back, so writer and reader must share these constants.
constexpr auto kScrollMemory = "catalogueChipsScroll";

// One filter in force: its label, cut short, and the control that removes it.
class FilterChip : public QWidget
{
public:
    // The visible text is elided at kChipTextWidth, so the tool tip and the accessible name carry
    // the full label.
    FilterChip(const QString& label, std::function<void()> remove, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("catalogue-filter-chip"));
        setToolTip(label);
        setAccessibleName(label);
        // Maximum keeps a chip from growing past its own size hint when its row has width to
        // spare.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Space::m, Space::xxs, kChipEndPad, Space::xxs);
        row->setSpacing(Space::xxs);
        m_text = new CatalogueElidedText(label, nabruFont(TextSize::small, Weight::semibold), tone(Palette::text), kChipTextWidth, this);
        row->addWidget(m_text, 1);
        m_remove = iconButton(markIcon(Mark::Close, tone(Palette::primary)), QStringLiteral("Remove ") + label, this);
        m_remove->setObjectName(QStringLiteral("catalogue-filter-chip-remove"));
        m_remove->setIconSize(QSize(kRemoveMark, kRemoveMark));
        m_remove->setFixedSize(kRemoveSize, kRemoveSize);
        connect(m_remove, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
        row->addWidget(m_remove);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the one-pixel outline on pixel centres and inside the widget:
        // at a width of 100 it runs from 0.5 to 99.5, so no edge is clipped or smeared over two
        // pixels.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
        painter.fillPath(shape, tone(Palette::chipSelected));
        painter.setPen(QPen(tone(Palette::chipBorder), 1));
        painter.drawPath(shape);
    }

private:
    CatalogueElidedText* m_text;
    QToolButton* m_remove;
};

// A scrolling area exactly as high as its chips at its width, up to its limit.
class ChipArea : public QScrollArea
{
public:
    // The content follows the viewport's width and there is no horizontal bar, so chips have to
    // wrap or elide. The height is fixed by policy and set only through fit().
    ChipArea(int maxHeight, QWidget* parent) : QScrollArea(parent), m_maxHeight(maxHeight)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), fittingHeight()); }
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(0, fittingHeight()); }

    // Setting the height causes another resize, which calls fit() again. The comparison ends that
    // loop: once the minimum and the maximum both equal the fitting height, nothing more is set.
    void fit()
    {
        const int height = fittingHeight();
        if (height != minimumHeight() || height != maximumHeight()) setFixedHeight(height);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
    // The chips changed: the area's height follows them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // QScrollArea installs itself as event filter on the widget it is given, so the content's
        // layout requests arrive here without further wiring. The base filter still has to run,
        // because it resizes the content.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Asks the content how high it is at the area's full width, then caps the answer: with a limit
    // of 220, content of 90 gives 90, and content of 300 gives 220 and scrolls. Before a widget is
    // set the result is 0.
    [[nodiscard]] int fittingHeight() const
    {
        const QWidget* content = widget();
        if (!content) return 0;
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width()) : content->sizeHint().height();
        return std::min(std::max(height, 0), m_maxHeight);
    }

    int m_maxHeight;
};

// The compact form's title row: a tap, Space or Enter opens or closes the chips.
class HeaderRow : public QWidget
{
public:
    HeaderRow(std::function<void()> toggle, QWidget* parent) : QWidget(parent), m_toggle(std::move(toggle))
    {
        setCursor(Qt::PointingHandCursor);
        // StrongFocus accepts focus by Tab as well as by click; without it the keys handled below
        // would never reach the row.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) m_toggle();
        QWidget::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_toggle();
            // Returning without the base call leaves the event accepted, so the parent does not
            // also react to the key.
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_toggle;
};

}  // namespace

// Builds one of two layouts around the same title, chip area and clear button. The header, chevron
// and body exist only in the compact form, so code that touches them must check for that form
// first.
CatalogueAppliedFilters::CatalogueAppliedFilters(std::vector<AppliedFilter> chips, std::function<void()> clear,
                                                 bool compact, QWidget* parent)
    : QWidget(parent), m_chips(std::move(chips)), m_clear(std::move(clear)), m_compact(compact)
{
    auto* outer = column(this, 0);
    auto* card = new Panel(nullptr, {.padding = compact ? kCompactPadding : kFullPadding}, this);
    card->setObjectName(QStringLiteral("catalogue-applied-filters-card"));
    outer->addWidget(card);
    QVBoxLayout* content = card->content();
    content->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("catalogue-applied-filters-title"));
    styleLabel(m_title, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), 1.3);

    m_area = new ChipArea(compact ? kCompactAreaHeight : kFullAreaHeight, this);
    m_area->setObjectName(QStringLiteral("catalogue-applied-filters-chips"));
    m_chipHolder = new QWidget(m_area);
    // The card's white behind the chips (the style sheet keeps the card's palette from them).
    QPalette white = palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    // The area, its viewport and the holder each paint their own background, so the colour has to
    // be set on all three.
    for (QWidget* layer : {static_cast<QWidget*>(m_area), m_area->viewport(), m_chipHolder}) {
        layer->setPalette(white);
        layer->setAutoFillBackground(true);
    }
    if (compact) {
        new WrapRow(kChipGap, kChipGap, m_chipHolder);
    } else {
        column(m_chipHolder, kChipGap);
    }
    m_area->setWidget(m_chipHolder);
    QScrollBar* bar = m_area->verticalScrollBar();
    // Only settled positions are remembered. When chips are replaced the range can shrink and pull
    // the bar to 0; without the m_restoring check that 0 would overwrite a remembered 150.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_restoring) return;
        m_scrollValue = value;
        remember();
    });
    // The remembered position is put back once the chips have room for it; the user's own
    // scrolling ends that wait.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_restoring) restoreScroll();
    });
    // The bar emits this for slider actions but not for setValue(), and before valueChanged. The
    // flag is therefore already down when the user's first step arrives, and that step is
    // remembered.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_restoring = false; });

    m_clearButton = outlinedButton(QStringLiteral("Clear filters"), this);
    m_clearButton->setObjectName(QStringLiteral("catalogue-clear-filters"));
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        if (m_clear) m_clear();
    });

    if (compact) {
        // The lambda reads m_expanded at the moment of the tap, so each tap reverses the current
        // state.
        m_header = new HeaderRow([this] { setExpanded(!m_expanded); }, this);
        m_header->setObjectName(QStringLiteral("catalogue-applied-filters-toggle"));
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(Space::hair, Space::hair, Space::hair, Space::hair);
        row->setSpacing(Space::sm);
        auto* mark = new QLabel(m_header);
        mark->setPixmap(catalogueIcon(CatalogueMark::Filter, tone(Palette::primary)).pixmap(Size::mark, Size::mark));
        row->addWidget(mark);
        row->addWidget(m_title, 1);
        m_chevron = new QLabel(m_header);
        row->addWidget(m_chevron);
        content->addWidget(m_header);

        // The chips and the clear button share one body, so a single setVisible() in setExpanded()
        // folds both away.
        m_body = new QWidget(this);
        auto* body = column(m_body, 12);
        body->setContentsMargins(0, Space::m, 0, 0);
        body->addWidget(m_area);
        body->addWidget(m_clearButton, 0, Qt::AlignLeft);
        content->addWidget(m_body);
    } else {
        content->addWidget(m_title);
        content->addSpacing(Space::m);
        content->addWidget(m_area);
        content->addSpacing(Space::ml);
        content->addWidget(m_clearButton);
    }
    // Must come before setExpanded(), which calls remember() and would otherwise write the
    // defaults over the stored state. A property never set reads as 0 and false: closed, at the
    // top.
    if (compact && parent) {
        m_scrollValue = parent->property(kScrollMemory).toInt();
        m_expanded = parent->property(kExpandedMemory).toBool();
    }
    fillChips();
    // Runs after fillChips(), which sets the header's accessible name to the bare title; this call
    // adds the open or closed state.
    setExpanded(m_expanded);
}

// The bar clamps what it is given. With 150 remembered and a range ending at 80 it stops at 80,
// the values differ, and m_restoring stays on so that the next range change tries again.
void CatalogueAppliedFilters::restoreScroll()
{
    QScrollBar* bar = m_area->verticalScrollBar();
    bar->setValue(m_scrollValue);
    if (bar->value() == m_scrollValue) m_restoring = false;
}

// The values go on the parent because it can outlive this panel. The full form stores nothing.
void CatalogueAppliedFilters::remember()
{
    if (!m_compact || !parentWidget()) return;
    parentWidget()->setProperty(kExpandedMemory, m_expanded);
    parentWidget()->setProperty(kScrollMemory, m_scrollValue);
}

QString CatalogueAppliedFilters::title() const
{
    return QStringLiteral("Applied filters (%1)").arg(m_chips.size());
}

// Each chip's handler holds an index into m_chips, so a new list needs all chips rebuilt with it.
void CatalogueAppliedFilters::setChips(std::vector<AppliedFilter> chips)
{
    m_chips = std::move(chips);
    fillChips();
}

void CatalogueAppliedFilters::setExpanded(bool expanded)
{
    if (!m_compact) return;
    m_expanded = expanded;
    remember();
    m_chevron->setPixmap(markIcon(expanded ? Mark::ChevronDown : Mark::ChevronRight, tone(Palette::muted))
                             .pixmap(Size::mark, Size::mark));
    m_header->setAccessibleName(title() + (expanded ? QStringLiteral(", open") : QStringLiteral(", closed")));
    // Shown again, the area lays out anew: keep the remembered position through that.
    m_restoring = true;
    m_body->setVisible(expanded);
    // Waits for the event loop, so that pending layout work can give the bar its range first. With
    // this as context, the call is dropped if the panel is destroyed before then.
    QTimer::singleShot(0, this, [this] { restoreScroll(); });
}

void CatalogueAppliedFilters::fillChips()
{
    m_title->setText(title());
    if (m_header) m_header->setAccessibleName(title());
    // The chips are replaced while their area keeps its place; the clicked chip may still be
    // inside its own handler, so it goes later.
    m_restoring = true;
    QLayout* layout = m_chipHolder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Deletion comes later, so the old chip is hidden now to keep it from showing beside
            // its replacement.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting the item does not delete its widget.
        delete item;
    }
    for (int i = 0; i < int(m_chips.size()); ++i) {
        auto* chip = new FilterChip(m_chips[i].label, [this, i] { removeChip(i); }, m_chipHolder);
        if (auto* box = qobject_cast<QVBoxLayout*>(layout)) box->addWidget(chip, 0, Qt::AlignLeft);
        else layout->addWidget(chip);
        // Qt's box layouts leave hidden widgets out of their size, so the chip must be shown
        // before fit() measures the holder.
        chip->show();
    }
    // The cast holds because the constructor always creates m_area as a ChipArea.
    static_cast<ChipArea*>(m_area)->fit();
    QTimer::singleShot(0, this, [this] { restoreScroll(); });
}

void CatalogueAppliedFilters::removeChip(int index)
{
    if (index < 0 || index >= int(m_chips.size()) || !m_remove) return;
    // A copy, not a reference: the callback may lead to setChips(), which replaces the vector
    // while the callback still uses the chip. The panel does not drop the chip itself; it goes
    // when a new list arrives.
    const AppliedFilter chip = m_chips[index];
    m_remove(chip);
}
