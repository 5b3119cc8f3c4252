/*
 * Lets the user choose sizes, colours and quantities of one article in a modal dialog and hands
 * the resulting order lines to the awaiting caller. The choice lives in m_state, and the widgets
 * display it. Clicks and typing that alter the choice go through change(), which runs one step on
 * the state and then redraw(), which computes a fresh view and syncs the widgets to it. The
 * constructor builds the widgets first and calls redraw() last, because the sync methods expect
 * them to exist. Accepting leaves the lines in m_answer, which showOrderVariantPickerDialog()
 * reads before it deletes the dialog.
 */
#include "orders/variant_picker/order_variant_picker_dialog.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_backdrop.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_panel.h"
#include "kit/kit_segments.h"
#include "kit/kit_tap.h"
#include "kit/kit_toast.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "orders/variant_picker/order_variant_picker_widgets.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/photo_closeup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The largest size of the card. cardRect() shrinks it when the window leaves less room than this
// plus kWindowEdge on both sides.
constexpr int kCardWidth = 780;
constexpr int kCardHeight = 820;
constexpr int kWindowEdge = 14;
constexpr int kThumbSize = 68;
constexpr int kTitleLines = 2;
constexpr int kIconSize = 20;
// These two values tie the mode switch to the state: they are the segment values, the chosen
// handler compares against kQuick, and redraw() passes one of them back to setCurrent(). They are
// not shown to the user.
constexpr auto kQuick = "quick";
constexpr auto kMatrix = "matrix";
// Dynamic property that keeps the raw token on its chip. The chip's text can't serve for the
// lookup, because shownAsIs() may have doubled an ampersand in it.
constexpr auto kTokenProperty = "variantToken";

class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface), Radius::dialog); }
};

// A rounded box of one tone behind its row.
class ToneBox : public QWidget
{
public:
    ToneBox(QRgb fill, QRgb edge, QWidget* parent = nullptr) : QWidget(parent), m_fill(fill), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tone(m_edge), 1));
        painter.setBrush(tone(m_fill));
        // A one pixel pen is centred on its path, so the half pixel inset puts the edge on whole
        // pixels and keeps it inside the widget. A box 100 wide gets a path from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
    }

private:
    QRgb m_fill;
    QRgb m_edge;
};

// Returns a changed copy of the widget's palette. Window is the role that autoFillBackground
// paints with, so the scroll area layers need both this palette and that flag to come out in the
// surface tone.
QPalette whitePalette(const QWidget* widget)
{
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    return white;
}

QLabel* iconLabel(const QIcon& icon)
{
    auto* label = new QLabel;
    label->setPixmap(icon.pixmap(kIconSize, kIconSize));
    label->setFixedSize(kIconSize, kIconSize);
    return label;
}

QLabel* wrapped(const QString& text, QRgb color, int weight = Weight::regular)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(nabruFont(TextSize::body, weight));
    setTextColor(label, tone(color));
    return label;
}

QVBoxLayout* column(QWidget* widget, int spacing, QMargins margins = {})
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Takes every widget out of a wrapping row; they go once the current event is done.
void clearRow(QWidget* holder)
{
    // The holder must already have a layout, as wrapHolder() gives it. Deletion is deferred
    // because a rebuild can start from the click of a chip in this very row, whose signal is still
    // being delivered. Hiding at once keeps the old widgets from showing beside the new ones.
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which has its own deferred deletion
        // above.
        delete item;
    }
}

// The row installs itself as the holder's layout, which is how clearRow() and the sync methods
// find it again through holder->layout().
QWidget* wrapHolder(const char* name, int gap = Space::s)
{
    auto* holder = new QWidget;
    holder->setObjectName(QString::fromLatin1(name));
    new WrapRow(gap, gap, holder);
    return holder;
}

QWidget* headingRow(QLabel* heading, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::xs);
    layout->addWidget(heading, 1);
    for (QWidget* button : buttons) layout->addWidget(button);
    return row;
}

// A button shows "&" as a shortcut mark unless doubled.
QString shownAsIs(QString text)
{
    // A colour such as "Black & White" becomes "Black && White" here and is drawn with a single
    // ampersand. Use the result for display and keep the raw token for state calls.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString tokenName(const char* prefix, const QString& token)
{
    return QString::fromLatin1(prefix) + token;
}

Panel* panelOf(QWidget* content)
{
    auto* panel = new Panel(content, PanelOptions{.padding = Space::l});
    return panel;
}

} // namespace

// The parent is the top-level window of the given widget, so the overlay spans the whole window
// even when a nested widget asked for it. With no widget the dialog has no parent, and
// coverWindow() falls back to the screen.
OrderVariantPickerDialog::OrderVariantPickerDialog(OrderVariantPickerArgs args, QWidget* window)
    : QDialog(window ? window->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_state(std::move(args)), m_window(window ? window->window() : nullptr), m_card(new Card(this))
{
    setObjectName(QStringLiteral("variant-picker"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(textAt(m_state.article, "name"));
    m_card->setObjectName(QStringLiteral("variant-picker-card"));
    m_card->setPalette(whitePalette(m_card));

    auto* layout = column(m_card, 0);
    layout->addWidget(buildHeader());
    m_strip = buildPhotoStrip();
    layout->addWidget(m_strip);
    // m_photoItems is filled by buildPhotoStrip(), so this test has to follow that call. With
    // fewer than two photos the strip holds no items and stays hidden.
    m_strip->setVisible(!m_photoItems.empty());
    layout->addWidget(divider(m_card));

    auto* scroll = new QScrollArea(m_card);
    scroll->setObjectName(QStringLiteral("picker-body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its controls take the keys; the areas themselves are no stops.
    scroll->setFocusPolicy(Qt::NoFocus);
    QWidget* body = buildBody();
    for (QWidget* layer : {static_cast<QWidget*>(scroll), scroll->viewport(), body}) {
        layer->setPalette(whitePalette(layer));
        layer->setAutoFillBackground(true);
    }
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    layout->addWidget(divider(m_card));
    layout->addWidget(buildFooter());

    // Watches the window below for moves and resizes, so that eventFilter() can keep the overlay
    // on top of it.
    if (m_window) m_window->installEventFilter(this);
    // Must stay last: redraw() touches widgets from the header, the body and the footer without
    // checking most of them for null.
    redraw();
}

// Centres the card and keeps kWindowEdge free on each side. A window of 1000 by 700 leaves 972 by
// 672, so the card is 780 wide and 672 high and starts at (110, 14). The lower bound of 0 matters
// for tiny windows: a width of 20 would otherwise give a card of -8.
QRect OrderVariantPickerDialog::cardRect(QSize window)
{
    const int width = std::clamp(window.width() - 2 * kWindowEdge, 0, kCardWidth);
    const int height = std::clamp(window.height() - 2 * kWindowEdge, 0, kCardHeight);
    return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

QWidget* OrderVariantPickerDialog::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("picker-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(Space::xxl, Space::xl, Space::l, Space::ml);
    row->setSpacing(Space::ml);

    SalesApi* api = m_state.args().api;
    // The thumb needs both an API to load from and a photo to show. Without them m_thumb is not
    // set here, which is why syncPhotos() tests it before use. The test for photos also guards the
    // index on the next line.
    if (api && !m_state.photos.empty()) {
        const Json& first = m_state.photos[size_t(m_state.shownPhotoIndex())];
        m_thumb = new ItemPhotoThumb(*api, ThumbPhoto{textAt(m_state.article, "id"), textAt(first, "id"), textAt(first, "version")},
                                     ThumbLook{.fit = PhotoFit::cover, .width = kThumbSize, .height = kThumbSize,
                                               .radius = Radius::chip});
        m_thumb->setObjectName(QStringLiteral("picker-thumb"));
        m_thumb->setToolTip(QStringLiteral("Open photo"));
        onTap(m_thumb, [this] { openPhoto(); });
        row->addWidget(m_thumb, 0, Qt::AlignTop);
    }

    auto* titles = new QWidget;
    auto* stack = column(titles, Space::s);
    m_title = new ClampedText(kTitleLines, tone(Palette::text), nabruFont(TextSize::subheading, Weight::bold));
    m_title->setObjectName(QStringLiteral("picker-title"));
    stack->addWidget(m_title);
    m_tags = new QWidget;
    m_tags->setObjectName(QStringLiteral("picker-tags"));
    new WrapRow(Space::xs, Space::xs, m_tags);
    stack->addWidget(m_tags);
    row->addWidget(titles, 1);

    QToolButton* close = iconButton(markIcon(Mark::Close, tone(Palette::primary)), QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("picker-close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget* OrderVariantPickerDialog::buildPhotoStrip()
{
    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("picker-photo-strip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget;
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(Space::xxl, 0, Space::xxl, Space::m);
    items->setSpacing(Space::s);
    SalesApi* api = m_state.args().api;
    const QString articleId = textAt(m_state.article, "id");
    // The loop does nothing without an API or with fewer than two photos, since a single photo
    // leaves nothing to choose between. Each item captures its own index by value, and a tap
    // stores that index in the state, from where redraw() moves the mark and the large thumb.
    for (size_t i = 0; api && m_state.photos.size() >= 2 && i < m_state.photos.size(); ++i) {
        const Json& photo = m_state.photos[i];
        auto* item = new PickerPhotoItem(*api, ThumbPhoto{articleId, textAt(photo, "id"), textAt(photo, "version")},
                                         textAt(photo, "label"), [this, i] {
                                             change([this, i] { m_state.selectedPhotoIndex = int(i); });
                                         });
        item->setObjectName(QStringLiteral("photo-item-") + QString::number(i));
        items->addWidget(item);
        m_photoItems.push_back(item);
    }
    items->addStretch(1);
    for (QWidget* layer : {static_cast<QWidget*>(strip), strip->viewport(), row}) {
        layer->setPalette(whitePalette(layer));
        layer->setAutoFillBackground(true);
    }
    strip->setWidget(row);
    // Measured after the items are in the row, because the height comes from their size hints.
    strip->setFixedHeight(row->sizeHint().height());
    return strip;
}

// Builds both mode panels once and keeps them. redraw() shows one and hides the other, so
// switching modes loses no widget. The colour panel stands outside the two and serves both modes.
QWidget* OrderVariantPickerDialog::buildBody()
{
    auto* body = new QWidget;
    auto* layout = column(body, Space::l, QMargins(Space::xxl, Space::l, Space::xxl, Space::xl));
    if (QWidget* scanned = buildScannedRow()) layout->addWidget(scanned);

    m_mode = new KitSegments({{QString::fromLatin1(kQuick), QStringLiteral("Quick Size-Grid"), {}},
                              {QString::fromLatin1(kMatrix), QStringLiteral("Sizes × Colours Matrix Pick"), {}}},
                             QString::fromLatin1(kQuick));
    m_mode->setObjectName(QStringLiteral("picker-mode"));
    connect(m_mode, &KitSegments::chosen, this, [this](const QString& value) {
        // The handler only sets the flag. Which panel shows, and which segment is marked, follows
        // from the redraw that change() runs.
        change([this, value] { m_state.quickMode = value == QLatin1String(kQuick); });
    });
    layout->addWidget(m_mode, 0, Qt::AlignLeft);
    layout->addWidget(buildColourPanel());
    m_quickPanel = buildQuickPanel();
    m_matrixPanel = buildMatrixPanel();
    layout->addWidget(m_quickPanel);
    layout->addWidget(m_matrixPanel);

    m_zeroFlag = new QWidget;
    m_zeroFlag->setObjectName(QStringLiteral("zero-stock-flag"));
    auto* flag = new QHBoxLayout(m_zeroFlag);
    flag->setContentsMargins(0, 0, 0, 0);
    flag->setSpacing(Space::s);
    flag->addWidget(iconLabel(pickerIcon(PickerMark::Warning, tone(Palette::danger))), 0, Qt::AlignTop);
    m_zeroFlagText = wrapped(QString(), Palette::danger, Weight::semibold);
    m_zeroFlagText->setObjectName(QStringLiteral("zero-stock-text"));
    flag->addWidget(m_zeroFlagText, 1);
    layout->addWidget(m_zeroFlag);

    m_stockBox = new ToneBox(Palette::paleRed, Palette::paleRed);
    m_stockBox->setObjectName(QStringLiteral("stock-only-box"));
    auto* box = column(m_stockBox, 0, QMargins(Space::ml, Space::m, Space::ml, Space::m));
    m_stockBoxText = wrapped(QString(), Palette::danger, Weight::semibold);
    m_stockBoxText->setObjectName(QStringLiteral("stock-only-text"));
    box->addWidget(m_stockBoxText);
    layout->addWidget(m_stockBox);
    layout->addStretch(1);
    return body;
}

QWidget* OrderVariantPickerDialog::buildScannedRow()
{
    // Computes its own view because m_view is first filled by redraw(), which runs after the body
    // is built. The row is built once from this view and redraw() doesn't update it.
    const VariantPickerView view = variantPickerView(m_state);
    // Without a scanned line there is no row at all, and buildBody() skips the null result.
    // m_scannedAdd is then not set here.
    if (!view.scannedLine) return nullptr;
    auto* row = new ToneBox(Palette::fieldFill, Palette::border);
    row->setObjectName(QStringLiteral("scanned-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    layout->setSpacing(Space::m);
    layout->addWidget(iconLabel(pickerIcon(PickerMark::Scanner, tone(Palette::primary))));
    auto* lines = new QWidget;
    auto* stack = column(lines, Space::hair);
    auto* first = new QLabel(*view.scannedLine);
    first->setObjectName(QStringLiteral("scanned-line"));
    first->setFont(nabruFont(TextSize::small, Weight::bold));
    setTextColor(first, tone(Palette::primary));
    first->setWordWrap(true);
    stack->addWidget(first);
    auto* second = new QLabel(view.scannedVariant);
    second->setObjectName(QStringLiteral("scanned-variant"));
    second->setFont(nabruFont(TextSize::body, Weight::bold));
    setTextColor(second, tone(Palette::text));
    second->setWordWrap(true);
    stack->addWidget(second);
    layout->addWidget(lines, 1);
    m_scannedAdd = filledButton(view.scannedButton);
    m_scannedAdd->setObjectName(QStringLiteral("scanned-add"));
    connect(m_scannedAdd, &QPushButton::clicked, this, &OrderVariantPickerDialog::pressScanned);
    layout->addWidget(m_scannedAdd);
    return row;
}

// Makes a field that writes each edit into one text member of the state, named by a member
// pointer. Two fields may share a member: both size fields are bound to customSizeText, so text
// typed in quick mode also stands in the matrix field after the redraw.
InputField* OrderVariantPickerDialog::boundField(const QString& label, const QString& hint, const char* name,
                                                 QString OrderVariantPickerDialogState::*text)
{
    auto* field = input(label, InputOptions{.hint = hint});
    field->setObjectName(QString::fromLatin1(name));
    connect(field, &InputField::textChanged, this, [this, text](const QString& typed) {
        // syncFields() sets the text from code, and that can raise this signal too. Without the
        // check a sync would start another change and redraw from inside the running one.
        if (m_syncing) return;
        change([this, text, typed] { m_state.*text = typed; });
    });
    return field;
}

// Puts a field and its Add button in one row and gives both the same step, so Return in the field
// does what the button does. Return is not tied to the button's enabled state, so the state method
// can also be called with blank text.
QWidget* OrderVariantPickerDialog::fieldWithAdd(InputField* field, QPushButton* add,
                                                void (OrderVariantPickerDialogState::*run)())
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::sm);
    layout->addWidget(field, 1);
    layout->addWidget(add, 0, Qt::AlignBottom);
    const auto step = [this, run] { change([this, run] { (m_state.*run)(); }); };
    connect(add, &QPushButton::clicked, this, step);
    if (QLineEdit* line = field->lineEdit()) connect(line, &QLineEdit::returnPressed, this, step);
    return row;
}

// Builds the fixed parts of a group: toggle, empty chip holder and caption. The chips themselves
// come from syncChipGroup(), once the tokens are known. The group's name must be set beforehand,
// since the object names of its widgets and chips are made from it.
void OrderVariantPickerDialog::buildChipGroup(ChipGroup& group, QLayout* layout, const QString& heading,
                                              const QString& emptyCaption,
                                              void (OrderVariantPickerDialogState::*toggleEvery)())
{
    const QString name = QString::fromLatin1(group.name);
    group.toggle = textButton(QStringLiteral("Select all"));
    group.toggle->setObjectName(name + QStringLiteral("-toggle"));
    connect(group.toggle, &QPushButton::clicked, this, [this, toggleEvery] { change([this, toggleEvery] { (m_state.*toggleEvery)(); }); });
    layout->addWidget(headingRow(sectionLabel(heading), {group.toggle}));
    // The Latin-1 buffer is a temporary that lives until this statement ends. That is long enough,
    // because wrapHolder() copies the name into a QString at once.
    group.chips = wrapHolder((name + QStringLiteral("-chips")).toLatin1().constData());
    layout->addWidget(group.chips);
    group.caption = caption(emptyCaption);
    group.caption->setObjectName(name + QStringLiteral("-caption"));
    group.caption->setWordWrap(true);
    layout->addWidget(group.caption);
}

QWidget* OrderVariantPickerDialog::buildColourPanel()
{
    auto* content = new QWidget;
    auto* layout = column(content, Space::m);
    buildChipGroup(m_colours, layout, QStringLiteral("COLOURS / SHADES"),
                   QStringLiteral("No fixed colour list. Type a custom colour below, or leave blank for Assorted."),
                   &OrderVariantPickerDialogState::toggleEveryColor);
    m_colourField = boundField(QStringLiteral("Add custom colour(s)"), QStringLiteral("e.g. Bottle Green, Mustard"),
                               "colour-field", &OrderVariantPickerDialogState::customColorText);
    m_colourAdd = outlinedButton(QStringLiteral("Add"));
    m_colourAdd->setObjectName(QStringLiteral("colour-add"));
    layout->addWidget(fieldWithAdd(m_colourField, m_colourAdd, &OrderVariantPickerDialogState::addCustomColor));
    return panelOf(content);
}

QWidget* OrderVariantPickerDialog::buildQuickPanel()
{
    auto* content = new QWidget;
    auto* layout = column(content, Space::m);
    m_quickHeading = sectionLabel(QString());
    m_quickHeading->setObjectName(QStringLiteral("quick-heading"));
    QPushButton* allOne = textButton(QStringLiteral("All = 1"));
    allOne->setObjectName(QStringLiteral("quick-all-one"));
    connect(allOne, &QPushButton::clicked, this, [this] { change([this] { m_state.setEverySizeCountOne(); }); });
    QPushButton* clear = textButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("quick-clear"));
    connect(clear, &QPushButton::clicked, this, [this] { change([this] { m_state.clearSizeCounts(); }); });
    // The two buttons share one holder so that redraw() can hide both with a single call when the
    // article has no sizes.
    m_quickButtons = new QWidget;
    auto* buttons = new QHBoxLayout(m_quickButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Space::xxs);
    buttons->addWidget(allOne);
    buttons->addWidget(clear);
    layout->addWidget(headingRow(m_quickHeading, {m_quickButtons}));
    m_tiles = wrapHolder("size-tiles", Space::sm);
    layout->addWidget(m_tiles);
    m_tileKeys = new KeyRowList(m_tiles);
    // Asked at the time of use, because the number of columns changes with the width of the dialog
    // and the length of the size names. With seven tiles of which five share the top edge of the
    // first, the answer is 5. With no tiles the predicate isn't run, so front() isn't called and
    // the answer is 0.
    m_tileKeys->setColumns([this] {
        // As many as stand in the first row of the wrapping row.
        const auto across = std::count_if(m_tileWidgets.begin(), m_tileWidgets.end(),
                                          [this](const QuickSizeTile* tile) { return tile->y() == m_tileWidgets.front()->y(); });
        return int(across);
    });
    m_quickSizeField = boundField(QStringLiteral("Add extra size(s)"), QStringLiteral("e.g. 6XL or 26 TO 36"),
                                  "quick-size-field", &OrderVariantPickerDialogState::customSizeText);
    m_quickSizeAdd = outlinedButton(QStringLiteral("Add"));
    m_quickSizeAdd->setObjectName(QStringLiteral("quick-size-add"));
    layout->addWidget(fieldWithAdd(m_quickSizeField, m_quickSizeAdd, &OrderVariantPickerDialogState::addCustomSize));
    auto* panel = panelOf(content);
    panel->setObjectName(QStringLiteral("quick-panel"));
    return panel;
}

QWidget* OrderVariantPickerDialog::buildMatrixPanel()
{
    auto* content = new QWidget;
    auto* layout = column(content, Space::m);
    buildChipGroup(m_sizes, layout, QStringLiteral("SIZES"),
                   QStringLiteral("No fixed size list. Add custom size(s) or leave blank for Standard."),
                   &OrderVariantPickerDialogState::toggleEverySize);
    m_matrixSizeField = boundField(QStringLiteral("Add custom size(s)"), QStringLiteral("e.g. L, XL, 2XL or 26 TO 36"),
                                   "matrix-size-field", &OrderVariantPickerDialogState::customSizeText);
    m_matrixSizeAdd = outlinedButton(QStringLiteral("Add"));
    m_matrixSizeAdd->setObjectName(QStringLiteral("matrix-size-add"));
    layout->addWidget(fieldWithAdd(m_matrixSizeField, m_matrixSizeAdd, &OrderVariantPickerDialogState::addCustomSize));
    m_quantityHolder = new QWidget;
    // Gives the holder an empty layout that syncQuantityField() adds to. The field isn't made here
    // because its label comes from the view, which redraw() computes later.
    column(m_quantityHolder, 0);
    layout->addWidget(m_quantityHolder);
    auto* panel = panelOf(content);
    panel->setObjectName(QStringLiteral("matrix-panel"));
    return panel;
}

QWidget* OrderVariantPickerDialog::buildFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("picker-footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(Space::xxl, Space::l, Space::xl, Space::l);
    row->setSpacing(Space::sm);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("picker-summary"));
    m_summary->setFont(nabruFont(TextSize::body, Weight::semibold));
    m_summary->setWordWrap(true);
    setTextColor(m_summary, tone(Palette::text));
    row->addWidget(m_summary, 1);
    QPushButton* cancel = textButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("picker-cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    m_add = filledButton(QStringLiteral("Add to order"));
    m_add->setObjectName(QStringLiteral("picker-add"));
    connect(m_add, &QPushButton::clicked, this, &OrderVariantPickerDialog::pressAdd);
    row->addWidget(m_add);
    return footer;
}

// The common path for a change to the choice. Changing m_state without it leaves the widgets
// showing the old values until something else redraws. The step may lead to the clicked chip or
// tile being replaced, so handlers shouldn't touch their sender after this returns.
void OrderVariantPickerDialog::change(const std::function<void()>& step)
{
    step();
    redraw();
}

void OrderVariantPickerDialog::redraw()
{
    // Comes first, since the sync methods and the lines below read m_view. pressAdd() and
    // tileKeys() rely on it too, for the current value of addEnabled.
    m_view = variantPickerView(m_state);
    syncHeader();
    syncPhotos();
    m_mode->setCurrent(QString::fromLatin1(m_state.quickMode ? kQuick : kMatrix));
    syncChipGroup(m_colours, m_state.allColors, m_state.everyColorTicked(), &OrderVariantPickerDialogState::colorTicked,
                  &OrderVariantPickerDialogState::setColorTicked);
    m_quickPanel->setVisible(m_state.quickMode);
    m_matrixPanel->setVisible(!m_state.quickMode);
    m_quickHeading->setText(m_view.quickHeading);
    m_quickButtons->setVisible(!m_state.allSizes.isEmpty());
    syncSizeTiles();
    syncChipGroup(m_sizes, m_state.allSizes, m_state.everySizeTicked(), &OrderVariantPickerDialogState::sizeTicked,
                  &OrderVariantPickerDialogState::setSizeTicked);
    // Must run before syncFields(), which writes the text into m_quantity. On the first redraw the
    // field doesn't exist until this call, and a newly made one starts without the typed quantity.
    syncQuantityField();
    syncFields();

    m_zeroFlag->setVisible(m_view.zeroStockFlag.has_value());
    m_zeroFlagText->setText(m_view.zeroStockFlag.value_or(QString()));
    m_stockBox->setVisible(m_view.stockOnlyBox.has_value());
    m_stockBoxText->setText(m_view.stockOnlyBox.value_or(QString()));

    m_summary->setText(m_view.summary);
    m_add->setText(m_view.addText);
    m_add->setEnabled(m_view.addEnabled);
}

void OrderVariantPickerDialog::syncHeader()
{
    m_title->setText(m_view.title);
    m_title->setToolTip(m_view.title);

    // Tags follow the article and the rights only; rebuilt when their texts change.
    QString shown;
    // Joins the texts that are on show into one string and compares it with the last one, so
    // ordinary taps on sizes and colours leave the tags alone. An empty row is rebuilt whatever
    // the string says, which covers the first run.
    for (const VariantPickerTag& tag : m_view.tags) shown += tag.key + tag.text + QLatin1Char('\n');
    if (m_view.policy) shown += m_view.policy->text;
    shown += m_view.barcodeChip.value_or(QString());
    if (shown == m_tagsShown && m_tags->layout()->count() > 0) return;
    m_tagsShown = shown;
    clearRow(m_tags);
    const auto add = [this](QWidget* widget) { m_tags->layout()->addWidget(widget); };
    // The policy pill stands after the category, rate and packing tags, before the stock figures.
    bool pillPlaced = !m_view.policy;
    const auto placePill = [&] {
        if (pillPlaced) return;
        pillPlaced = true;
        auto* pill = new PillTag(m_view.policy->text, tone(m_view.policy->color), tone(m_view.policy->background));
        pill->setObjectName(QStringLiteral("tag-policy"));
        add(pill);
    };
    for (const VariantPickerTag& entry : m_view.tags) {
        const bool stock = entry.key != QLatin1String("category") && entry.key != QLatin1String("rate")
                           && entry.key != QLatin1String("packing");
        // The first tag that isn't category, rate or packing triggers the pill. With the keys
        // category, rate and then some other key, the pill lands third.
        if (stock) placePill();
        TagOptions options;
        if (entry.color) options.color = tone(*entry.color);
        if (entry.background) options.background = tone(*entry.background);
        Tag* made = tag(entry.text, options);
        made->setObjectName(QStringLiteral("tag-") + entry.key);
        add(made);
    }
    // Covers an article whose tags are all of the first three kinds, or that has no tags: the loop
    // then hasn't placed the pill.
    placePill();
    // The chip needs a text from the view and an editor to open. Without an editor it would do
    // nothing when clicked, so it is left out.
    if (m_view.barcodeChip && articleBarcodeEditor()) {
        // The size of the chips around it; it opens the editor rather than ticking.
        QPushButton* chip = chipButton(*m_view.barcodeChip);
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("picker-barcodes"));
        chip->setIcon(pickerIcon(PickerMark::QrCode, tone(Palette::primary)));
        connect(chip, &QPushButton::clicked, this, [this] { editBarcodes(); });
        add(chip);
    }
}

void OrderVariantPickerDialog::syncPhotos()
{
    const int shown = m_state.shownPhotoIndex();
    if (m_thumb) {
        m_thumb->setVisible(!m_state.photos.empty());
        if (!m_state.photos.empty()) {
            const Json& photo = m_state.photos[size_t(shown)];
            m_thumb->setPhoto(ThumbPhoto{textAt(m_state.article, "id"), textAt(photo, "id"), textAt(photo, "version")});
        }
    }
    for (size_t i = 0; i < m_photoItems.size(); ++i) m_photoItems[i]->setCurrent(int(i) == shown);
}

// Brings a group in line with the state: visibility first, then the chips if the tokens changed,
// then the ticks. The member pointers let colours and sizes share this code. With no tokens the
// caption takes the place of the toggle and the chips.
void OrderVariantPickerDialog::syncChipGroup(ChipGroup& group, const QStringList& tokens, bool everyTicked,
                                             bool (OrderVariantPickerDialogState::*ticked)(const QString&) const,
                                             void (OrderVariantPickerDialogState::*setTicked)(const QString&, bool))
{
    group.toggle->setVisible(!tokens.isEmpty());
    group.toggle->setText(everyTicked ? QStringLiteral("Clear all") : QStringLiteral("Select all"));
    group.chips->setVisible(!tokens.isEmpty());
    group.caption->setVisible(tokens.isEmpty());
    // Chips are rebuilt only when the list differs, so a mere tick keeps the existing buttons and
    // with them the keyboard focus.
    if (tokens != group.shown || group.chips->layout()->count() != tokens.size()) {
        group.shown = tokens;
        clearRow(group.chips);
        const QString prefix = QString::fromLatin1(group.name) + QStringLiteral("-chip-");
        for (const QString& token : tokens) {
            QPushButton* chip = chipButton(shownAsIs(token));
            chip->setObjectName(prefix + token);
            chip->setProperty(kTokenProperty, token);
            connect(chip, &QPushButton::clicked, this, [this, token, setTicked](bool on) {
                change([this, token, on, setTicked] { (m_state.*setTicked)(token, on); });
            });
            group.chips->layout()->addWidget(chip);
        }
        // Made after the fields around them: back to where they stand in the Tab order.
        placeInTabOrder(group.chips, group.chips->layout());
    }
    // Runs on each redraw, because a click has already flipped the chip by itself and the state
    // has the last word. setChecked() does not emit clicked, so this can't start another change.
    // Chips waiting for deletion are still children and are set too, without effect as they are
    // hidden.
    for (auto* chip : group.chips->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        chip->setChecked((m_state.*ticked)(chip->property(kTokenProperty).toString()));
}

void OrderVariantPickerDialog::syncSizeTiles()
{
    const QStringList& sizes = m_state.allSizes;
    // m_tileSizes is optional so that "not built yet" differs from "built for no sizes". An
    // article without sizes would otherwise match an empty list on the first run and get no
    // Standard tile.
    if (!m_tileSizes || *m_tileSizes != sizes) {
        m_tileSizes = sizes;
        // The key list is emptied before the tiles go, and the vector right after, so neither
        // keeps pointers to tiles that are about to be deleted.
        m_tileKeys->clear();
        clearRow(m_tiles);
        m_tileWidgets.clear();
        // Without sizes there is one tile, labelled Standard, that works on standardCount through
        // its own state methods instead of the count of a named size.
        if (sizes.isEmpty()) {
            QuickSizeTile* tile = buildQuickSizeTile(
                m_state.standardCount, QStringLiteral("Standard"),
                [this] { change([this] { m_state.minusStandardTile(); }); },
                [this] { change([this] { m_state.plusStandardTile(); }); },
                [this] { change([this] { m_state.tapStandardTile(); }); });
            tile->setObjectName(QStringLiteral("standard-tile"));
            m_tiles->layout()->addWidget(tile);
            m_tileWidgets.push_back(tile);
        }
        for (const QString& size : sizes) {
            QuickSizeTile* tile = buildQuickSizeTile(
                m_state.sizeCount(size), size, [this, size] { change([this, size] { m_state.minusSizeTile(size); }); },
                [this, size] { change([this, size] { m_state.plusSizeTile(size); }); },
                [this, size] { change([this, size] { m_state.tapSizeTile(size); }); });
            tile->setObjectName(tokenName("size-tile-", size));
            m_tiles->layout()->addWidget(tile);
            m_tileWidgets.push_back(tile);
        }
        for (QuickSizeTile* tile : m_tileWidgets) m_tileKeys->add(tile, tileKeys(tile));
    }
    // Counts are refreshed on existing tiles as well, not just new ones. The tile's label is the
    // key for the lookup, so it has to stay equal to the size in the state.
    for (QuickSizeTile* tile : m_tileWidgets)
        tile->setCount(sizes.isEmpty() ? m_state.standardCount : m_state.sizeCount(tile->label()));
}

void OrderVariantPickerDialog::syncQuantityField()
{
    // The label names the packing, which a barcode save may change.
    if (m_quantity && m_quantity->label() == m_view.quantityLabel) return;
    if (m_quantity) m_quantity->deleteLater();
    m_quantity = boundField(m_view.quantityLabel, QString(), "matrix-quantity", &OrderVariantPickerDialogState::quantityText);
    // A hint for on-screen keyboards. It does not filter typed text, so quantityText can hold
    // something other than digits.
    if (QLineEdit* line = m_quantity->lineEdit()) line->setInputMethodHints(Qt::ImhDigitsOnly);
    m_quantityHolder->layout()->addWidget(m_quantity);
}

// Copies the state's texts into the fields and enables each Add button only when its text has more
// than spaces. The flag is raised around the writes so that the fields' own signals are ignored.
void OrderVariantPickerDialog::syncFields()
{
    m_syncing = true;
    const auto show = [](InputField* field, const QString& text) {
        // Writing only when the texts differ leaves the field being typed in alone, because its
        // text already equals the state. Setting a line edit's text moves its caret to the end,
        // which would disturb typing in the middle.
        if (field->text() != text) field->setText(text);
    };
    show(m_colourField, m_state.customColorText);
    show(m_quickSizeField, m_state.customSizeText);
    show(m_matrixSizeField, m_state.customSizeText);
    show(m_quantity, m_state.quantityText);
    m_syncing = false;
    m_colourAdd->setEnabled(!m_state.customColorText.trimmed().isEmpty());
    const bool sizeTyped = !m_state.customSizeText.trimmed().isEmpty();
    m_quickSizeAdd->setEnabled(sizeTyped);
    m_matrixSizeAdd->setEnabled(sizeTyped);
}

// Gives one tile its keyboard actions. Plus is done by clicking the tile's own button, so keys and
// mouse take the same path through change(). The guard covers a tile that was replaced while its
// action is still held.
KeyRowActions OrderVariantPickerDialog::tileKeys(QuickSizeTile* tile)
{
    const QPointer<QuickSizeTile> guard(tile);
    const auto plus = [guard] {
        if (auto* more = guard ? guard->findChild<QToolButton*>(QStringLiteral("tile-plus")) : nullptr) more->click();
    };
    // Enter on a size with nothing counted yet takes one of it.
    return {.open = [this, plus] {
                // The click redraws before it returns, so pressAdd() sees the new addEnabled. With
                // nothing counted, Enter first takes one and then tries to add. If adding is still
                // blocked after that, pressAdd() returns and the dialog stays open.
                if (!m_view.addEnabled) plus();
                pressAdd();
            },
            .tick = plus};
}

// Checks twice: first the view as last drawn, then the lines themselves. If the lines are empty or
// the stock rules block them, the dialog stays open and the redraw shows the state as linesToAdd()
// left it. m_answer is set before accept(), because the caller reads it once the dialog has
// finished.
void OrderVariantPickerDialog::pressAdd()
{
    if (!m_view.addEnabled) return;
    std::vector<OrderLineDraft> lines = m_state.linesToAdd();
    // Adding what was still typed may take the choice over the free stock: held like the preview.
    if (lines.empty() || m_state.stockRules(lines).addBlocked) {
        redraw();
        return;
    }
    m_answer = std::move(lines);
    accept();
}

void OrderVariantPickerDialog::pressScanned()
{
    // The scanned variant is added whatever the stock-only block says: submitting is held to it.
    m_answer = m_state.scannedVariantLines();
    accept();
}

// Opens the barcode editor on the article and takes over what it saved. The dialog can be
// destroyed while the editor is awaited, so no member is touched afterwards until self has been
// checked. The flag stops a second click from opening another editor meanwhile.
QCoro::Task<void> OrderVariantPickerDialog::editBarcodes()
{
    const ArticleBarcodeEditor editor = articleBarcodeEditor();
    const QPointer<SalesApi> api = m_state.args().api;
    if (!editor || !api || m_editingBarcodes) co_return;
    m_editingBarcodes = true;
    const QPointer<OrderVariantPickerDialog> self(this);
    std::optional<Json> saved;
    try {
        // The editor gets a copy, so its unsaved edits don't reach the article in the state.
        Json working = m_state.article;
        saved = co_await editor(this, *api, std::move(working));
    } catch (...) {
        // The editor shows its own failures; the picker goes on as it was.
    }
    if (!self) co_return;
    // Cleared before the result is looked at, so the editor can be opened again after a save, a
    // cancel or a failure alike.
    m_editingBarcodes = false;
    // Nothing saved, or a merge that reports false, ends here without a redraw. An exception ends
    // here too, as saved is then still empty.
    if (!saved || !m_state.mergeSavedArticle(*saved)) co_return;
    m_saved = m_state.article;
    redraw();
    // Told right after the save and not on closing, so it happens even if the picker is cancelled
    // later. The redraw comes first, so the picker already shows the merged article.
    m_state.tellArticleUpdated();
}

// Loads the shown photo and opens it large. The captions are put together before the first wait,
// so they belong to the photo that was tapped even if the selection changes during the download.
QCoro::Task<void> OrderVariantPickerDialog::openPhoto()
{
    const QPointer<SalesApi> api = m_state.args().api;
    if (!api || m_state.photos.empty()) co_return;
    const QPointer<OrderVariantPickerDialog> self(this);
    const Json& photo = m_state.photos[size_t(m_state.shownPhotoIndex())];
    const QString label = textAt(photo, "label").trimmed();
    PhotoInspector::Texts texts;
    texts.title = textAt(m_state.article, "name");
    texts.subtitle = textAt(m_state.article, "sku") + (label.isEmpty() ? QString() : QStringLiteral(" · ") + label);
    const Json stock = m_state.article.value("stock", Json());
    // Only a missing or null quantity is left out. A quantity of 0 is still shown, unlike the
    // price below, which must be above 0 and allowed by showRates().
    if (stock.is_object() && stock.contains("quantity") && !stock["quantity"].is_null())
        texts.quantity = qs(jsonText(stock["quantity"]));
    const Json rate = m_state.article.value("pricePaise", Json());
    if (m_state.showRates() && rate.is_number() && rate.get<double>() > 0) texts.price = money(rate);
    try {
        const QByteArray bytes =
            co_await api->itemPhoto(textAt(m_state.article, "id"), textAt(photo, "id"), textAt(photo, "version"));
        // The download may outlast the dialog, and the inspector needs a living parent. The
        // failure path makes the same check before it shows a toast.
        if (!self) co_return;
        co_await PhotoInspector::open(this, bytes, std::move(texts));
    } catch (const std::exception& failure) {
        if (self) toast(this, failureText(failure));
    }
}

// The dialog is a top-level window placed in screen coordinates, hence the mapping of the window's
// corner. Without a window it takes the free area of the primary screen, or stays where it is if
// there is no screen. A real change of size leads to resizeEvent(), which places the card again.
void OrderVariantPickerDialog::coverWindow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = m_window ? QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size())
                                : (screen ? screen->availableGeometry() : geometry());
    if (geometry() != area) setGeometry(area);
}

void OrderVariantPickerDialog::placeCard()
{
    m_card->setGeometry(cardRect(size()));
}

// Only observes: the event is passed on to the base class, so the window still handles its own
// move or resize.
bool OrderVariantPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) coverWindow();
    return QDialog::eventFilter(watched, event);
}

void OrderVariantPickerDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeCard();
}

// Prepares the overlay before it appears. The size is settled first, since the card's place
// depends on it.
void OrderVariantPickerDialog::showEvent(QShowEvent* event)
{
    coverWindow();
    // Enter in a field adds what it holds; it must not press a button of the dialog.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // click one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    placeCard();
    m_drawsBackdrop = !windowSystemBlends();
    // Where the window system can't blend, a picture of the window stands in for the see-through
    // part. It is taken once per showing, so later changes in the window below don't appear in it.
    m_backdrop = m_drawsBackdrop && m_window ? m_window->grab() : QPixmap();
    QDialog::showEvent(event);
    // The keys start on the first size (Enter adds one of it, Space counts more first), before the
    // dialog would give them to its first button.
    if (m_quickPanel->isVisibleTo(this) && m_tileKeys->count() > 0) m_tileKeys->focusRow(0);
}

// Paints what surrounds the card, which draws itself on top as a child widget. With a backdrop,
// the page tone goes down first and shows wherever the picture doesn't reach, for instance when
// there was no window to grab. The picture fits at (0, 0) because the dialog covers the window
// exactly.
void OrderVariantPickerDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_drawsBackdrop) {
        painter.fillRect(rect(), tone(Palette::page));
        painter.drawPixmap(QPoint(0, 0), m_backdrop);
    }
    painter.fillRect(rect(), tone(Palette::barrier));
}

void OrderVariantPickerDialog::mousePressEvent(QMouseEvent* event)
{
    // A press on a bare part of the card can arrive here too, since unhandled mouse events pass to
    // the parent. Testing against the card's area makes only presses outside it cancel the picker.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

// Opens the picker and waits for its end without blocking the event loop. The result is empty for
// a missing context, a cancel, an accept without lines, or a dialog destroyed during the wait.
QCoro::Task<std::optional<OrderVariantPickerResult>> showOrderVariantPickerDialog(QWidget* context,
                                                                                OrderVariantPickerArgs args)
{
    if (!context) co_return std::nullopt;
    auto* dialog = new OrderVariantPickerDialog(std::move(args), context);
    const QPointer<OrderVariantPickerDialog> guard(dialog);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // The dialog is a child of the window and goes with it. If that happened during the wait, the
    // pointer below must not be used.
    if (!guard) co_return std::nullopt;
    std::optional<OrderVariantPickerResult> answer;
    // The lines and the saved article are put into the result before deleteLater(), so the
    // caller's answer doesn't depend on the dialog any more.
    if (result == QDialog::Accepted && !dialog->answer().empty())
        answer = OrderVariantPickerResult{dialog->answer(), dialog->savedArticle()};
    dialog->deleteLater();
    co_return answer;
}
