/*
 * Draws one order line as a card and passes taps, steps and typing to the shared composer state
 * under the line's id. The frame is built once in the constructor. After that, each changed signal
 * from the composer leads to refresh, which computes a fresh model and presents it only when it
 * differs from the last one. The editor is made when the line is expanded, dropped when it
 * collapses, and rebuilt when the model asks for another set of controls. The controls are built
 * from the stored model, so the model has to be stored before the editor is touched.
 */
#include "orders/composer/order_line_card.h"

#include "api/sales_api.h"
#include "kit/kit.h"
#include "kit/kit_key_rows.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_tap.h"
#include "kit/kit_wrap_row.h"
#include "orders/composer/order_composer_state.h"
#include "photos_barcodes/item_photo_thumb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kCardRadius = 16;
constexpr qreal kThumbSize = 44;
constexpr qreal kThumbRadius = 10;
// Applied to the danger tone for the border only; the alarm tags inside the card use the full
// tone.
constexpr qreal kAlarmBorderOpacity = 0.45;
constexpr qreal kLineHeight = 1.35;
// A minimum, not a fixed width: the plus button stays put while short counts change, and a longer
// text can still widen the column.
constexpr int kStepperLabelWidth = 64;
constexpr int kTotalWidth = 112;

// Field widths of the editor.
constexpr int kSizeWidth = 110;
constexpr int kColourWidth = 130;
constexpr int kModeWidth = 155;
constexpr int kBoxesWidth = 95;
constexpr int kPerBoxWidth = 105;
constexpr int kQuantityWidth = 110;
constexpr int kUnitWidth = 125;
constexpr int kRateWidth = 120;
constexpr int kBasisWidth = 125;
constexpr int kNoteWidth = 220;

// These labels are also the values the mode dropdown hands back. Its callback compares the choice
// with kPackChoice, so the label shown and the label compared must stay the same constant.
const QString kPackChoice = QStringLiteral("Boxes × Pcs");
const QString kUnitChoice = QStringLiteral("Direct unit");

using Field = OrderComposerState::LineField;

// The stroke runs from 6 to 18 around the centre 12, exactly the horizontal bar of plusIcon, so
// the two buttons look level side by side.
QIcon minusIcon(const QColor& color)
{
    return drawnIcon([](QPainter& painter) { painter.drawLine(QPointF(6, 12), QPointF(18, 12)); }, color);
}

QIcon plusIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& painter) {
            painter.drawLine(QPointF(6, 12), QPointF(18, 12));
            painter.drawLine(QPointF(12, 6), QPointF(12, 18));
        },
        color);
}

// The booking policy as a fully rounded pill with a small bold label.
class PolicyPill : public Tag
{
public:
    explicit PolicyPill(QWidget* parent) : Tag(QString(), tone(Palette::primary), tone(Palette::paleGreen), parent)
    {
        setFont(nabruFont(TextSize::tiny, Weight::bold));
    }

protected:
    // Colours, font and text are read at paint time, so setText and setColors on an existing pill
    // are enough to change its look.
    void paintEvent(QPaintEvent*) override
    {
        // Half the height as radius turns both ends into half circles: a pill 20 high gets a
        // radius of 10, whatever its width.
        fillRounded(this, background(), height() / 2.0);
        QPainter painter(this);
        painter.setPen(color());
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

QLabel* textLabel(const QColor& color, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    styleLabel(label, color, font, kLineHeight);
    return label;
}

// Asks isHidden, not isVisible. Before the card is on screen all its children are invisible
// without being hidden, so a test on isVisible would skip the hide and the widget would appear
// together with the card.
void setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown) widget->setVisible(shown);
}

void setTextIfOther(QLabel* label, const QString& text)
{
    if (label->text() != text) label->setText(text);
}

} // namespace

Tag* policyPill(const PolicyChipLook& look, QWidget* parent)
{
    auto* pill = new PolicyPill(parent);
    pill->setText(look.label);
    pill->setColors(tone(look.text), tone(look.fill));
    return pill;
}

// The connection has the card as its context object, so it ends with the card. The composer is
// held by reference and must outlive the card. The closing refresh draws the first model, as no
// changed signal may come for some time.
OrderLineCard::OrderLineCard(OrderComposerState& state, QString lineId, QWidget* parent)
    : QWidget(parent), m_state(state), m_lineId(std::move(lineId))
{
    setObjectName(QStringLiteral("orderLineCard"));
    build();
    connect(&m_state, &OrderComposerState::changed, this, [this] { refresh(); });
    refresh();
}

// Creates the parts that last as long as the card, still without content; present fills them in
// and decides which are shown. The editor is not among them.
void OrderLineCard::build()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
    m_column->setSpacing(Space::sm);

    m_summary = new QWidget(this);
    m_summary->setObjectName(QStringLiteral("lineSummary"));
    m_summaryRow = new QHBoxLayout(m_summary);
    m_summaryRow->setContentsMargins(0, 0, 0, 0);
    m_summaryRow->setSpacing(Space::m);
    // Only the summary reacts to the tap, so a click between the editor's fields does not collapse
    // the line.
    onTap(m_summary, [this] { m_state.toggleLineExpanded(m_lineId); });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Space::xxs);
    m_title = textLabel(tone(Palette::text), nabruFont(TextSize::body, Weight::bold), m_summary);
    m_title->setObjectName(QStringLiteral("lineTitle"));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    auto* signalsBox = new QWidget(m_summary);
    m_signals = new WrapRow(Space::xs, Space::xxs, signalsBox);
    m_signals->setContentsMargins(0, 0, 0, 0);
    m_variant = tag(QString(), {}, signalsBox);
    m_variant->setObjectName(QStringLiteral("lineVariantTag"));
    // Made with an empty look. Label and colours come from present, which hides the pill when the
    // model has no policy.
    m_policy = policyPill({}, signalsBox);
    m_policy->setObjectName(QStringLiteral("linePolicyChip"));
    m_zeroStock = new Tag(QString(), tone(Palette::danger), tone(Palette::paleRed), signalsBox);
    m_zeroStock->setObjectName(QStringLiteral("lineZeroStockTag"));
    m_overFree = new Tag(QString(), tone(Palette::danger), tone(Palette::paleRed), signalsBox);
    m_overFree->setObjectName(QStringLiteral("lineOverFreeTag"));
    m_stock = textLabel(tone(Palette::muted), nabruFont(TextSize::small, Weight::medium), signalsBox);
    m_stock->setObjectName(QStringLiteral("lineStock"));
    QFont noteFont = nabruFont(TextSize::small);
    noteFont.setItalic(true);
    m_note = textLabel(tone(Palette::muted), noteFont, signalsBox);
    m_note->setObjectName(QStringLiteral("lineNote"));
    for (QWidget* piece : {static_cast<QWidget*>(m_variant), static_cast<QWidget*>(m_policy),
                           static_cast<QWidget*>(m_zeroStock), static_cast<QWidget*>(m_overFree),
                           static_cast<QWidget*>(m_stock),
                           static_cast<QWidget*>(m_note)})
        m_signals->addWidget(piece);
    texts->addWidget(signalsBox);
    m_summaryRow->addLayout(texts, 1);

    m_actions = new QWidget(this);
    m_actionsRow = new QHBoxLayout(m_actions);
    m_actionsRow->setContentsMargins(0, 0, 0, 0);
    m_actionsRow->setSpacing(Space::m);
    m_stepper = makeStepper();
    m_actionsRow->addWidget(m_stepper);
    // present finds this stretch as item 1 of the row, between the stepper and the total. Adding a
    // widget before it would break that lookup.
    m_actionsRow->addStretch(0);
    m_totalBlock = makeTotal();
    m_actionsRow->addWidget(m_totalBlock);
    // Besides deleting the line, this button is the anchor after which buildEditor places the
    // editor's Tab stops.
    m_remove = iconButton(shellIcon(QStringLiteral("bin"), tone(Palette::danger)), QStringLiteral("Remove line"), m_actions);
    m_remove->setObjectName(QStringLiteral("removeLine"));
    connect(m_remove, &QToolButton::clicked, this, [this] { m_state.removeLine(m_lineId); });
    m_actionsRow->addWidget(m_remove);
    // Adding the block to the summary's layout also makes m_summary its parent. present compares
    // that parent with the wanted home to tell whether the block has to move.
    m_summaryRow->addWidget(m_actions, 0, Qt::AlignVCenter);
    m_column->addWidget(m_summary);

    // Stays empty and hidden until the window is narrow; then present moves the actions block into
    // it. It comes before the editor in the column, so the actions remain above the fields.
    m_narrowRow = new QWidget(this);
    m_narrowRow->setObjectName(QStringLiteral("lineActionsRow"));
    m_narrowLayout = new QHBoxLayout(m_narrowRow);
    m_narrowLayout->setContentsMargins(0, 0, 0, 0);
    m_narrowRow->hide();
    m_column->addWidget(m_narrowRow);
}

// Builds minus, count and plus. The buttons only send a step of -1 or 1 with the line's id; the
// labels change when the composer's new state comes back through refresh.
QWidget* OrderLineCard::makeStepper()
{
    auto* stepper = new QWidget(m_actions);
    stepper->setObjectName(QStringLiteral("lineStepper"));
    auto* row = new QHBoxLayout(stepper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::xxs);
    auto* minus = iconButton(minusIcon(tone(Palette::primary)), QStringLiteral("One less"), stepper);
    minus->setObjectName(QStringLiteral("lineStepperMinus"));
    connect(minus, &QToolButton::clicked, this, [this] { m_state.stepLine(m_lineId, -1); });
    auto* plus = iconButton(plusIcon(tone(Palette::primary)), QStringLiteral("One more"), stepper);
    plus->setObjectName(QStringLiteral("lineStepperPlus"));
    connect(plus, &QToolButton::clicked, this, [this] { m_state.stepLine(m_lineId, 1); });
    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    m_stepTop = textLabel(tone(Palette::text), nabruFont(TextSize::label, Weight::bold), stepper);
    m_stepTop->setObjectName(QStringLiteral("lineStepperCount"));
    m_stepBottom = textLabel(tone(Palette::muted), nabruFont(TextSize::micro), stepper);
    m_stepBottom->setObjectName(QStringLiteral("lineStepperUnit"));
    // Both labels share the minimum width and centring, so the count and its unit stay aligned
    // above each other.
    for (QLabel* label : {m_stepTop, m_stepBottom}) {
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(kStepperLabelWidth);
        middle->addWidget(label);
    }
    row->addWidget(minus);
    row->addLayout(middle);
    row->addWidget(plus);
    m_stepMinus = minus;
    m_stepPlus = plus;
    return stepper;
}

// Total above, rate below, both right aligned so that the amounts of cards stacked in a list end
// at the same edge. Without permission to see rates, present hides the whole block.
QWidget* OrderLineCard::makeTotal()
{
    auto* block = new QWidget(m_actions);
    block->setObjectName(QStringLiteral("lineTotalBlock"));
    block->setMinimumWidth(kTotalWidth);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_total = textLabel(tone(Palette::primary), nabruFont(TextSize::lead, Weight::bold), block);
    m_total->setObjectName(QStringLiteral("lineTotal"));
    m_rate = textLabel(tone(Palette::muted), nabruFont(TextSize::micro, Weight::medium), block);
    m_rate->setObjectName(QStringLiteral("lineRate"));
    for (QLabel* label : {m_total, m_rate}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(label);
    }
    return block;
}

// The narrow layout depends on the window's width, not the card's. A card that is itself the
// top-level widget, or has no window, falls back to its own width.
int OrderLineCard::windowWidth() const
{
    const QWidget* top = window();
    return top && top != this ? top->width() : width();
}

bool OrderLineCard::refresh()
{
    const auto& lines = m_state.form().lines;
    if (m_indexHint >= lines.size() || lines[m_indexHint].lineId != m_lineId) {
        const int found = m_state.lineIndex(m_lineId);
        // The line was removed: the card hides itself and reports false. It does not delete
        // itself, which is left to its owner.
        if (found < 0) {
            hide();
            return false;
        }
        m_indexHint = std::size_t(found);
    }
    OrderLineCardModel next = lineCardModel(m_state, m_indexHint, windowWidth());
    // An equal model means nothing visible changed, so labels, layout and editor are left alone.
    // m_presented makes the first call draw even if the model happens to equal the default one.
    if (m_presented && next == m_model) return true;
    present(next);
    return true;
}

// Brings each widget in line with the model: photo, labels, place of the actions, then the editor.
void OrderLineCard::present(const OrderLineCardModel& model)
{
    // Has to be worked out before m_model is overwritten below. It lists what decides which
    // controls the editor has or whether they are enabled; other changes, such as a new unit or
    // label, are handled by syncEditor without a rebuild.
    const bool editorShapeChanged = !m_presented || model.packMode != m_model.packMode
                                    || model.showRateFields != m_model.showRateFields
                                    || model.rateEnabled != m_model.rateEnabled || model.editable != m_model.editable
                                    || model.offerMatrix != m_model.offerMatrix
                                    || model.offerBarcodes != m_model.offerBarcodes
                                    || model.offerApplyRate != m_model.offerApplyRate;
    m_model = model;
    m_presented = true;
    ++m_presentations;

    // Without an api object there is nothing to load the photo with, so the card goes without a
    // thumbnail even if the line has a photo.
    if (model.photoId && m_state.setup().api) {
        const ThumbPhoto photo{model.articleId, *model.photoId, model.photoVersion};
        if (!m_thumb) {
            ThumbLook look;
            look.width = kThumbSize;
            look.height = kThumbSize;
            look.radius = kThumbRadius;
            m_thumb = new ItemPhotoThumb(*m_state.setup().api, photo, look, m_summary);
            m_thumb->setObjectName(QStringLiteral("linePhoto"));
            m_thumb->setFixedSize(int(kThumbSize), int(kThumbSize));
            // Position 0 puts the photo left of the texts, whether or not the actions block is in
            // the row at that moment.
            m_summaryRow->insertWidget(0, m_thumb, 0, Qt::AlignTop);
            // Qt does not show a child added to a parent that is already visible, so it is shown
            // explicitly.
            m_thumb->show();
        } else {
            m_thumb->setPhoto(photo);
        }
    } else if (m_thumb) {
        // m_thumb is a QPointer and becomes null with the delete, so a later photo takes the
        // creating branch again.
        delete m_thumb;
    }

    setTextIfOther(m_title, model.title);
    m_variant->setText(model.variant);
    setShown(m_variant, !model.variant.isEmpty());
    // Without a policy the old label and colours stay in the pill, which does no harm because it
    // is hidden just below.
    if (model.policy) {
        m_policy->setText(model.policy->label);
        m_policy->setColors(tone(model.policy->text), tone(model.policy->fill));
    }
    setShown(m_policy, model.policy.has_value());
    m_zeroStock->setText(model.zeroStockTag);
    setShown(m_zeroStock, !model.zeroStockTag.isEmpty());
    m_overFree->setText(model.overFreeTag);
    setShown(m_overFree, !model.overFreeTag.isEmpty());
    setTextIfOther(m_stock, model.stockText);
    // Colour and weight are set again on every presentation, since the alarm can start or end
    // while the stock text stays the same.
    styleLabel(m_stock, tone(model.stockAlarm ? Palette::danger : Palette::muted),
               nabruFont(TextSize::small, model.stockAlarm ? Weight::bold : Weight::medium), kLineHeight);
    setShown(m_stock, !model.stockText.isEmpty());
    setTextIfOther(m_note, model.note);
    setShown(m_note, !model.note.isEmpty());

    setTextIfOther(m_stepTop, model.stepperTop);
    setTextIfOther(m_stepBottom, model.stepperBottom);
    m_stepTop->setFont(nabruFont(TextSize::label, model.packMode ? Weight::bold : Weight::semibold));
    // A form that cannot be changed still shows how much each line holds, without the buttons.
    setShown(m_stepMinus, model.editable);
    setShown(m_stepPlus, model.editable);
    setTextIfOther(m_total, model.totalText);
    setTextIfOther(m_rate, model.rateText);
    setTextColor(m_rate, tone(model.rateOverridden ? Palette::warning : Palette::muted));
    setShown(m_totalBlock, model.showTotal);
    setShown(m_remove, model.editable);

    // Narrow windows give the stepper, total and delete a row of their own.
    QWidget* home = model.narrow ? m_narrowRow : m_summary;
    // Moves the block only when its home changes. The same widgets are moved, not rebuilt, so the
    // pointers and click connections made in build stay valid.
    if (m_actions->parentWidget() != home) {
        if (model.narrow) {
            m_summaryRow->removeWidget(m_actions);
            m_actions->setParent(m_narrowRow);
            m_narrowLayout->addWidget(m_actions);
        } else {
            m_narrowLayout->removeWidget(m_actions);
            m_actions->setParent(m_summary);
            m_summaryRow->addWidget(m_actions, 0, Qt::AlignVCenter);
        }
        // setParent hides a widget, so after the move it must be shown again.
        m_actions->show();
    }
    // In a narrow row the stretch expands and pushes total and delete to the right edge. In the
    // summary it is a fixed small gap, as the texts there take the spare width.
    if (auto* stretch = m_actionsRow->itemAt(1)->spacerItem()) {
        stretch->changeSize(model.narrow ? 0 : Space::xxs, 0,
                            model.narrow ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A spacer's changeSize does not tell its layout; without invalidate the row would keep
        // the old spacing.
        m_actionsRow->invalidate();
    }
    setShown(m_narrowRow, model.narrow);

    // Collapsing discards the widgets but loses no typing, because each change of a field has
    // already gone to the composer.
    if (!model.expanded) {
        dropEditor();
    } else {
        // Focus is remembered only for a rebuild. Switching from boxes to direct quantity, for
        // example, makes a new editor in which the control named lineEntryMode gets the focus
        // back. If the focused control has no successor, findChild gives null and focus is not
        // restored.
        const QString focused = editorShapeChanged ? dropEditor() : QString();
        if (!m_editor) buildEditor();
        syncEditor();
        // The keys go on from the control that changed the editor: the fields it brought are a Tab away.
        if (QWidget* again = focused.isEmpty() ? nullptr : m_editor->findChild<QWidget*>(focused))
            again->setFocus(Qt::OtherFocusReason);
    }
    // paintEvent takes the border and background from m_model, and changes to child widgets would
    // not repaint the card around them.
    update();
}

// The field arrives as an int because the header only forward-declares OrderComposerState and so
// cannot name its nested enum. m_editor must exist and m_model must be current, as they supply the
// parent and the enabled state.
InputField* OrderLineCard::makeInput(const QString& label, const char* name, int width, int field)
{
    auto* made = input(label, {}, m_editor);
    made->setObjectName(QString::fromLatin1(name));
    made->setFixedWidth(width);
    made->setEnabled(m_model.editable);
    // Sends the raw text on every change; reading it as a number or refusing it is not done here.
    connect(made, &InputField::textChanged, this, [this, field](const QString& text) {
        m_state.editLine(m_lineId, Field(field), text);
    });
    return made;
}

QString OrderLineCard::dropEditor()
{
    if (!m_editor) return {};
    QString focused;
    // Focus may sit on an unnamed inner widget of a control, so the walk goes up to the nearest
    // ancestor with an object name. These names are the link between the old and new editor, so
    // each control needs its own.
    for (QWidget* widget = QApplication::focusWidget(); widget && m_editor->isAncestorOf(widget); widget = widget->parentWidget()) {
        if (!widget->objectName().isEmpty()) {
            focused = widget->objectName();
            break;
        }
    }
    // Hidden now and deleted later: the choice whose change rebuilds the editor is still signalling.
    m_editor->hide();
    m_editor->deleteLater();
    // Cleared at once, because the old widget lives on until the event loop deletes it, and
    // present tests this pointer to decide whether to build a new editor.
    m_editor = nullptr;
    // The old controls still exist at this point, so their QPointers would not be null yet. Left
    // set, a box field from pack mode would still be filled by syncEditor after the switch to
    // direct quantity.
    for (QPointer<InputField>* field : {&m_sizeField, &m_colorField, &m_boxesField, &m_perBoxField, &m_quantityField,
                                        &m_rateField, &m_noteField})
        *field = nullptr;
    for (QPointer<Dropdown>* choice : {&m_modeChoice, &m_unitChoice, &m_basisChoice}) *choice = nullptr;
    m_rateLocked = nullptr;
    m_matrixButton = m_barcodesButton = m_applyRateButton = nullptr;
    return focused;
}

// Creates just the controls the current model calls for; pointers to the others stay null. The
// input texts are left empty here, so syncEditor has to follow.
void OrderLineCard::buildEditor()
{
    m_editor = new QWidget(this);
    m_editor->setObjectName(QStringLiteral("lineEditor"));
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);
    column->addWidget(divider(m_editor));

    auto* fieldsBox = new QWidget(m_editor);
    auto* fields = new WrapRow(Space::sm, Space::sm, fieldsBox);
    fields->setContentsMargins(0, Space::xxs, 0, 0);
    const auto add = [fields](QWidget* widget) { fields->addWidget(widget); };

    m_sizeField = makeInput(QStringLiteral("Size"), "lineSize", kSizeWidth, int(Field::Size));
    add(m_sizeField);
    m_colorField = makeInput(QStringLiteral("Colour"), "lineColour", kColourWidth, int(Field::Color));
    add(m_colorField);
    m_modeChoice = dropdown(QStringLiteral("Entry mode"), m_model.packMode ? kPackChoice : kUnitChoice,
                            {kPackChoice, kUnitChoice},
                            [this](const QString& chosen) {
                                // The composer stores the codes "pack" and "unit", not the labels.
                                // The change can lead back to a rebuild while this dropdown is
                                // still in its callback.
                                m_state.editLine(m_lineId, Field::EntryMode,
                                                 chosen == kPackChoice ? QStringLiteral("pack") : QStringLiteral("unit"));
                            },
                            m_editor);
    m_modeChoice->setObjectName(QStringLiteral("lineEntryMode"));
    m_modeChoice->setFixedWidth(kModeWidth);
    m_modeChoice->setEnabled(m_model.editable);
    add(m_modeChoice);
    // A pack line is entered as boxes and pieces per box, a direct line as one quantity, so only
    // one of the two sets exists. A change of packMode counts as a change of shape and swaps them.
    if (m_model.packMode) {
        m_boxesField = makeInput(QStringLiteral("Boxes"), "lineBoxes", kBoxesWidth, int(Field::Boxes));
        add(m_boxesField);
        m_perBoxField = makeInput(QStringLiteral("Pcs/Box"), "linePiecesPerBox", kPerBoxWidth, int(Field::PiecesPerBox));
        add(m_perBoxField);
    } else {
        m_quantityField = makeInput(QStringLiteral("Quantity"), "lineQuantity", kQuantityWidth, int(Field::Quantity));
        add(m_quantityField);
    }
    m_unitChoice = dropdown(QStringLiteral("Qty Unit"), m_model.unit, m_model.unitChoices,
                            [this](const QString& chosen) { m_state.editLine(m_lineId, Field::Unit, chosen); }, m_editor);
    m_unitChoice->setObjectName(QStringLiteral("lineUnit"));
    m_unitChoice->setFixedWidth(kUnitWidth);
    m_unitChoice->setEnabled(m_model.editable);
    add(m_unitChoice);
    // A user who may not see rates gets neither rate nor basis field, rather than disabled ones
    // that would reveal the value.
    if (m_model.showRateFields) {
        auto* rateBox = new QWidget(m_editor);
        auto* rateColumn = new QVBoxLayout(rateBox);
        rateColumn->setContentsMargins(0, 0, 0, 0);
        rateColumn->setSpacing(Space::hair);
        m_rateField = makeInput(QStringLiteral("Rate (₹)"), "lineRateField", kRateWidth, int(Field::Rate));
        m_rateField->setParent(rateBox);
        // Replaces the state set by makeInput, which looks at editable alone. On an editable form
        // without the right to override rates, this field is disabled while the others stay open.
        m_rateField->setEnabled(m_model.rateEnabled);
        rateColumn->addWidget(m_rateField);
        // Tied to the missing right, not to the disabled field: a read-only form shown to a user
        // who may override rates has no such caption.
        if (!m_state.canOverrideRate()) {
            m_rateLocked = caption(QStringLiteral("Locked by owner"), rateBox);
            m_rateLocked->setObjectName(QStringLiteral("lineRateLocked"));
            rateColumn->addWidget(m_rateLocked);
        }
        add(rateBox);
        m_basisChoice = dropdown(QStringLiteral("Rate per"), m_model.rateBasis, m_model.rateBasisChoices,
                                 [this](const QString& chosen) { m_state.editLine(m_lineId, Field::RateBasis, chosen); },
                                 m_editor);
        m_basisChoice->setObjectName(QStringLiteral("lineRateBasis"));
        m_basisChoice->setFixedWidth(kBasisWidth);
        m_basisChoice->setEnabled(m_model.rateEnabled);
        add(m_basisChoice);
    }
    m_noteField = makeInput(QStringLiteral("Line note / remark"), "lineNoteField", kNoteWidth, int(Field::Note));
    add(m_noteField);
    column->addWidget(fieldsBox);

    if (m_model.offerMatrix || m_model.offerBarcodes || m_model.offerApplyRate) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(Space::s);
        if (m_model.offerMatrix) {
            m_matrixButton = outlinedButton(QStringLiteral("Edit Sizes / Colours Matrix"), m_editor);
            m_matrixButton->setObjectName(QStringLiteral("lineMatrixButton"));
            // The article id is read from m_model at click time, not captured when the button is
            // made.
            connect(m_matrixButton, &QPushButton::clicked, this,
                    [this] { m_state.editArticleMatrix(m_model.articleId); });
            buttons->addWidget(m_matrixButton);
        }
        if (m_model.offerBarcodes) {
            m_barcodesButton = outlinedButton(m_model.barcodesLabel, m_editor);
            m_barcodesButton->setObjectName(QStringLiteral("lineBarcodesButton"));
            connect(m_barcodesButton, &QPushButton::clicked, this, [this] { m_state.editLineBarcodes(m_lineId); });
            buttons->addWidget(m_barcodesButton);
        }
        if (m_model.offerApplyRate) {
            m_applyRateButton = textButton(m_model.applyRateLabel, m_editor);
            m_applyRateButton->setObjectName(QStringLiteral("lineApplyRateButton"));
            connect(m_applyRateButton, &QPushButton::clicked, this, [this] {
                // The index is looked up at the click, since lines may have been added or removed
                // since the editor was built. If the line is gone, nothing happens.
                if (const int at = m_state.lineIndex(m_lineId); at >= 0)
                    m_state.applyRateToAllProductLines(m_state.form().lines[std::size_t(at)]);
            });
            buttons->addWidget(m_applyRateButton);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // Appended last, so the editor opens below the summary and the narrow row.
    m_column->addWidget(m_editor);
    m_editor->show();
    // Made after the summary, the fields would come last in the window's Tab order.
    (void)placeStopsAfter(m_remove, m_editor);
}

// Copies the composer's texts and the model's choices into the existing controls without
// rebuilding them. Does nothing if the line is gone or no editor is open.
void OrderLineCard::syncEditor()
{
    const int at = m_state.lineIndex(m_lineId);
    if (at < 0 || !m_editor) return;
    const LineEditorCtrls& ctrls = m_state.ctrlsFor(m_state.form().lines[std::size_t(at)]);
    // The fields show the composer's texts; a field that already shows its text is left alone,
    // so typing is never disturbed.
    const auto put = [](InputField* field, const QString& text) {
        // The null test covers fields this shape of editor lacks. Signals are blocked during
        // setText, or the composer's own text would come back to it as an edit by the user.
        if (field && field->text() != text) {
            const QSignalBlocker quiet(field);
            field->setText(text);
        }
    };
    put(m_sizeField, ctrls.sizeCtrl);
    put(m_colorField, ctrls.colorCtrl);
    put(m_boxesField, ctrls.boxesCtrl);
    put(m_perBoxField, ctrls.piecesPerBoxCtrl);
    put(m_quantityField, ctrls.quantityCtrl);
    put(m_rateField, ctrls.rateCtrl);
    put(m_noteField, ctrls.noteCtrl);
    if (m_modeChoice) m_modeChoice->setValue(m_model.packMode ? kPackChoice : kUnitChoice);
    if (m_unitChoice) {
        // Options go in before the value, because a unit outside the standard list appears only in
        // the new options.
        if (m_unitChoice->options() != m_model.unitChoices) m_unitChoice->setOptions(m_model.unitChoices);
        m_unitChoice->setValue(m_model.unit);
    }
    if (m_basisChoice) {
        if (m_basisChoice->options() != m_model.rateBasisChoices) m_basisChoice->setOptions(m_model.rateBasisChoices);
        m_basisChoice->setValue(m_model.rateBasis);
    }
    if (m_barcodesButton && m_barcodesButton->text() != m_model.barcodesLabel) m_barcodesButton->setText(m_model.barcodesLabel);
}

void OrderLineCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the whole border
    // inside the card. At a width of 400 the path runs from 0.5 to 399.5 and the stroke ends at
    // 400.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_model.alarm ? tone(Palette::danger, kAlarmBorderOpacity) : tone(Palette::border), 1));
    painter.setBrush(tone(m_model.expanded ? Palette::openLineCard : Palette::surface));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
}

void OrderLineCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing asks for a new model only when the width crosses the narrow limit. Before the first
    // presentation there is no model to compare with.
    if (m_presented && (windowWidth() < kNarrowLineCardBelow) != m_model.narrow) refresh();
}
