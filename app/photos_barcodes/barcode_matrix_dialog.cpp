/*
 * Lays out the editor for one article's barcodes and runs it from opening to the saved article.
 * The widgets hold no data of their own that counts: a tap or typed text goes to the state object,
 * which changes its copy and answers with signals. Its `changed` signal leads to `redraw`, which
 * refreshes texts, ticks and enabled buttons, while `rowsReplaced` leads to `rebuildRows`, which
 * makes new row cards. Typing in a card therefore leaves the cards alone, and the cursor stays
 * where it is. Saving and exporting are coroutines that check that the dialog still exists after
 * each wait.
 */
#include "photos_barcodes/barcode_matrix_dialog.h"

#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/size_colour.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "photos_barcodes/variant_barcodes.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 860;
// The two lists are paired by position: "Set" stands at 2 here and "set" at 2 below. A new type
// has to go into both at the same place, because `rowCard` turns a key into a label and back
// through the index.
const QStringList kTypeLabels{QStringLiteral("Box"), QStringLiteral("Piece"), QStringLiteral("Set"), QStringLiteral("Unit")};
const QStringList kTypeKeys{QStringLiteral("box"), QStringLiteral("piece"), QStringLiteral("set"), QStringLiteral("unit")};

QString dialogTitle(const Json& article)
{
    return QStringLiteral("Barcode Matrix · ") + textAt(article, "sku") + QStringLiteral(" · ") + textAt(article, "name");
}

QString dialogCaption(double piecesPerBox)
{
    return QStringLiteral("Split barcodes Box-wise, Piece-wise, Both, or Set-wise per Size × Colour (")
           + formatQty(piecesPerBox) + QStringLiteral(" pcs/box).");
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A small disc, as a colour swatch reads.
QIcon paletteMark(const QColor& color)
{
    return drawnIcon([](QPainter& painter) { painter.drawEllipse(QPointF(12, 12), 6, 6); }, color);
}

// The field's editor takes the text from the state only when the user is not typing into it.
void showText(InputField* field, const QString& text)
{
    // While the user types, `setBase` has already stored the same text, so the two are equal here
    // and the field keeps its cursor. They differ after Auto-Gen or a tap on the Tally code, and
    // then the field is rewritten.
    if (field->text() != text) field->setText(text);
}

// A row of widgets with the stretch of each, level at their bottoms.
QHBoxLayout* lineOf(std::initializer_list<std::pair<QWidget*, int>> parts)
{
    // Made without a parent; the caller's `setLayout` or `addLayout` takes the line over together
    // with its widgets.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Space::s);
    for (const auto& [widget, stretch] : parts) line->addWidget(widget, stretch, Qt::AlignBottom);
    return line;
}

}  // namespace

// The base class is built before `m_state`, so `dialogTitle` still reads the article before it is
// moved into the state. The pieces per box are not known at that point, and the caption starts
// with 1 as a placeholder.
ArticleBarcodeMatrixDialog::ArticleBarcodeMatrixDialog(SalesApi& api, Json article, QWidget* window)
    : GuardedDialog(dialogTitle(article), dialogCaption(1), new QWidget, nullptr, window),
      m_state(new ArticleBarcodeMatrixDialogState(&api, std::move(article), this))
{
    setObjectName(QStringLiteral("barcode-matrix"));
    setPreferredWidth(kDialogWidth);
    // A tap outside never closes it: the rows are too much work to lose to a stray click.
    setBarrierDismissible(false);
    // Now that the state holds the article, the placeholder gives way to the real pieces per box.
    subtitleLabel()->setText(dialogCaption(m_state->piecesPerBox()));

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::l);
    if (QWidget* tally = tallyBox()) column->addWidget(tally);
    column->addWidget(baseLine());

    auto* modes = new QWidget(body());
    auto* modeRow = new WrapRow(Space::s, Space::s, modes);
    // The chips are stored in the order of `barcodeSplitModes()`, and `redraw` relies on that to
    // match chip and mode by index. The key is copied into the handler because it outlives the
    // loop.
    for (const BarcodeSplitMode& mode : barcodeSplitModes()) {
        QPushButton* chip = chipButton(mode.label);
        chip->setObjectName(QStringLiteral("matrix-mode-") + mode.key);
        connect(chip, &QPushButton::clicked, this, [this, key = mode.key] { m_state->pickSplitMode(key); });
        modeRow->addWidget(chip);
        m_modeChips.push_back(chip);
    }
    m_boxTagChip = chipButton(QStringLiteral("Append -B box tag"));
    m_boxTagChip->setObjectName(QStringLiteral("matrix-box-tag"));
    // The new value is taken from the state and not from the chip, whose own tick has already
    // flipped by the time the click arrives.
    connect(m_boxTagChip, &QPushButton::clicked, this, [this] { m_state->setBoxTag(!m_state->boxTag()); });
    modeRow->addWidget(m_boxTagChip);
    column->addWidget(modes);

    column->addWidget(sizesPanel());

    auto* heading = new QHBoxLayout;
    heading->setSpacing(Space::s);
    m_rowsHeading = bodyText(QString());
    m_rowsHeading->setObjectName(QStringLiteral("matrix-rows-heading"));
    m_rowsHeading->setFont(nabruFont(TextSize::lead, Weight::bold));
    heading->addWidget(m_rowsHeading, 1);
    QPushButton* addRow = outlinedButton(QStringLiteral("Add custom barcode"));
    addRow->setObjectName(QStringLiteral("matrix-add-row"));
    connect(addRow, &QPushButton::clicked, m_state, &ArticleBarcodeMatrixDialogState::addManualRow);
    heading->addWidget(addRow);
    column->addLayout(heading);

    m_rowsArea = new QWidget(body());
    m_rowsArea->setObjectName(QStringLiteral("matrix-rows"));
    m_rowsColumn = new QVBoxLayout(m_rowsArea);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(Space::s);
    column->addWidget(m_rowsArea);
    auto* empty = new Panel(nullptr, PanelOptions{.padding = Space::l, .color = tone(Palette::fieldFill)}, body());
    empty->setObjectName(QStringLiteral("matrix-no-rows"));
    empty->content()->addWidget(
        wrapped(caption(QStringLiteral("Enter a base barcode above and tap Generate Matrix, or tap Add custom barcode."))));
    m_emptyRows = empty;
    // This panel and the rows area share one place in the column; `redraw` shows the one or the
    // other by the number of rows.
    column->addWidget(m_emptyRows);

    m_error = plainText(wrapped(bodyText(QString())));
    m_error->setObjectName(QStringLiteral("matrix-error"));
    setTextColor(m_error, tone(Palette::danger));
    column->addWidget(m_error);
    column->addStretch(1);

    auto* actions = new QWidget;
    actions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::sm);
    m_export = outlinedButton(QStringLiteral("Export Stickers PDF"));
    m_export->setObjectName(QStringLiteral("matrix-export"));
    // The task that comes back is dropped on purpose: a QCoro task starts at once and runs on
    // without its handle. The same holds for the save button below.
    connect(m_export, &QPushButton::clicked, this, [this] { exportStickers(); });
    row->addWidget(m_export);
    row->addStretch(1);
    m_cancel = textButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("matrix-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    m_save = filledButton(QStringLiteral("Save Barcodes"));
    m_save->setObjectName(QStringLiteral("matrix-save"));
    if (!m_state->canSave())
        m_save->setToolTip(QStringLiteral("Your workspace owner has not allowed you to edit articles."));
    connect(m_save, &QPushButton::clicked, this, [this] { saveBarcodes(); });
    row->addWidget(m_save);
    setActions(actions);
    keepClearOfNotices(actions);

    // The state filled its rows in its own constructor, before anything was connected, so no
    // signal will announce them. The two direct calls below make the first cards and set the first
    // texts and ticks.
    connect(m_state, &ArticleBarcodeMatrixDialogState::changed, this, &ArticleBarcodeMatrixDialog::redraw);
    connect(m_state, &ArticleBarcodeMatrixDialogState::rowsReplaced, this, &ArticleBarcodeMatrixDialog::rebuildRows);
    rebuildRows();
    redraw();
}

// Returns null when the article has neither a Tally barcode nor an alias, and the constructor then
// leaves the box out. It is built once and not redrawn, which is enough because the state never
// changes the article it was opened with.
QWidget* ArticleBarcodeMatrixDialog::tallyBox()
{
    const QString tally = m_state->tallyBarcode();
    const QStringList aliases = m_state->tallyAliases();
    if (tally.isEmpty() && aliases.isEmpty()) return nullptr;
    auto* box = new Panel(nullptr, PanelOptions{.padding = Space::ml, .color = tone(Palette::paleGreen)}, body());
    box->setObjectName(QStringLiteral("matrix-tally"));
    auto* line = new QHBoxLayout;
    line->setSpacing(Space::s);
    auto* mark = new QLabel;
    mark->setPixmap(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)).pixmap(Size::mark, Size::mark));
    line->addWidget(mark);
    // With no Tally barcode the first alias stands in for it. There is one to take, since the case
    // with both empty has returned above.
    QLabel* from = bodyText(QStringLiteral("From Tally: ") + (tally.isEmpty() ? aliases.front() : tally));
    from->setObjectName(QStringLiteral("matrix-tally-text"));
    from->setFont(nabruFont(TextSize::label, Weight::semibold));
    line->addWidget(plainText(from), 1);
    box->content()->addLayout(line);
    auto* chips = new QWidget;
    auto* wrap = new WrapRow(Space::s, Space::s, chips);
    if (!tally.isEmpty()) {
        QPushButton* use = chipButton(QStringLiteral("Use ") + quoted(tally) + QStringLiteral(" as base"));
        use->setObjectName(QStringLiteral("matrix-tally-base"));
        // This chip does something and is no choice, so it must not keep a tick after the tap. The
        // alias chips are treated the same way.
        use->setCheckable(false);
        connect(use, &QPushButton::clicked, m_state, &ArticleBarcodeMatrixDialogState::useTallyBase);
        wrap->addWidget(use);
    }
    for (const QString& alias : aliases) {
        QPushButton* add = chipButton(QStringLiteral("+ Alias ") + quoted(alias));
        add->setObjectName(QStringLiteral("matrix-tally-alias"));
        add->setCheckable(false);
        // Adds a row on every tap without looking for the code among the rows; two rows with one
        // code are refused when saving.
        connect(add, &QPushButton::clicked, m_state, [this, alias] { m_state->addAlias(alias); });
        wrap->addWidget(add);
    }
    box->content()->addWidget(chips);
    return box;
}

// The base field reports each change to the state, but the rows are not recalculated while the
// user types. That happens on Generate Matrix, or when a mode, the box tag, the Tally code or
// Auto-Gen asks for it.
QWidget* ArticleBarcodeMatrixDialog::baseLine()
{
    auto* holder = new QWidget(body());
    InputOptions options;
    options.hint = QStringLiteral("e.g. NB482910 or 113");
    m_base = input(QStringLiteral("Base Barcode Identifier"), options, holder);
    m_base->setObjectName(QStringLiteral("matrix-base"));
    // Filled in before the signal is connected, so showing the opening text is not reported as
    // typing.
    m_base->setText(m_state->base());
    connect(m_base, &InputField::textChanged, m_state, &ArticleBarcodeMatrixDialogState::setBase);
    m_autoGen = outlinedButton(QStringLiteral("Auto-Gen"));
    m_autoGen->setObjectName(QStringLiteral("matrix-auto-gen"));
    connect(m_autoGen, &QPushButton::clicked, this, [this] { m_state->autoGenBase(); });
    QPushButton* generate = filledButton(QStringLiteral("Generate Matrix"));
    generate->setObjectName(QStringLiteral("matrix-generate"));
    connect(generate, &QPushButton::clicked, m_state, &ArticleBarcodeMatrixDialogState::regenerateRows);
    holder->setLayout(lineOf({{m_base, 1}, {m_autoGen, 0}, {generate, 0}}));
    return holder;
}

// Holds the chips for sizes and colours and the two fields that add to them. The chips themselves
// come from `rebuildChips`, which runs in the first `redraw`.
QWidget* ArticleBarcodeMatrixDialog::sizesPanel()
{
    auto* panel = new OutlinedBox(body());
    panel->setObjectName(QStringLiteral("matrix-sizes"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    column->setSpacing(Space::m);
    column->addWidget(sectionLabel(QStringLiteral("SIZES & COLOURS FOR MATRIX")));
    m_chipArea = new QWidget(panel);
    m_chipArea->setObjectName(QStringLiteral("matrix-chips"));
    m_chips = new WrapRow(Space::s, Space::s, m_chipArea);
    column->addWidget(m_chipArea);

    InputOptions sizeHint;
    sizeHint.hint = QStringLiteral("L, XL or 26 TO 36");
    m_sizeInput = input(QStringLiteral("Add size(s)"), sizeHint, panel);
    m_sizeInput->setObjectName(QStringLiteral("matrix-add-size"));
    QPushButton* addSize = outlinedButton(QStringLiteral("+ Size"));
    addSize->setObjectName(QStringLiteral("matrix-add-size-button"));
    InputOptions colourHint;
    colourHint.hint = QStringLiteral("Red, Navy");
    m_colourInput = input(QStringLiteral("Add colour(s)"), colourHint, panel);
    m_colourInput->setObjectName(QStringLiteral("matrix-add-colour"));
    QPushButton* addColour = outlinedButton(QStringLiteral("+ Colour"));
    addColour->setObjectName(QStringLiteral("matrix-add-colour-button"));
    const auto takeSizes = [this] {
        const QString typed = m_sizeInput->text();
        // Parsed here the same way as in `addCustomSizes`, which ignores text without a single
        // token. Such text stays in the field; it is cleared only when the state has taken
        // something from it.
        if (splitVariantTokens(typed).isEmpty()) return;
        m_state->addCustomSizes(typed);
        m_sizeInput->setText(QString());
    };
    const auto takeColours = [this] {
        const QString typed = m_colourInput->text();
        // Ranges are spread out for sizes only. The option must be the same as in
        // `addCustomColors`, or the check and the adding would disagree about what was typed.
        if (splitVariantTokens(typed, {.expandRanges = false}).isEmpty()) return;
        m_state->addCustomColors(typed);
        m_colourInput->setText(QString());
    };
    connect(addSize, &QPushButton::clicked, this, takeSizes);
    connect(addColour, &QPushButton::clicked, this, takeColours);
    // Enter in the field does the same as the button beside it.
    if (QLineEdit* line = m_sizeInput->lineEdit()) connect(line, &QLineEdit::returnPressed, this, takeSizes);
    if (QLineEdit* line = m_colourInput->lineEdit()) connect(line, &QLineEdit::returnPressed, this, takeColours);
    auto* adders = new QHBoxLayout;
    adders->setSpacing(Space::m);
    adders->addLayout(lineOf({{m_sizeInput, 1}, {addSize, 0}}), 1);
    adders->addLayout(lineOf({{m_colourInput, 1}, {addColour, 0}}), 1);
    column->addLayout(adders);
    return panel;
}

// Builds a short text from the names and their ticks and compares it with the one of the last
// build. With L ticked, XL not ticked and Red ticked it reads "L+XL-", a line break, then "Red+".
// Unticking L turns the start into "L-", the texts differ and the chips are made anew.
void ArticleBarcodeMatrixDialog::rebuildChips()
{
    // Redrawn only when the chips or their ticks change, not on every key typed elsewhere.
    QString shown;
    for (const QString& size : m_state->allSizes()) shown += size + (m_state->sizeTicked(size) ? u'+' : u'-');
    shown += QLatin1Char('\n');
    for (const QString& color : m_state->allColors()) shown += color + (m_state->colorTicked(color) ? u'+' : u'-');
    // The count is asked as well, so an empty row of chips is never taken for one that is up to
    // date.
    if (shown == m_chipsShown && m_chips->count() > 0) return;
    m_chipsShown = shown;
    clearLayout(m_chips);
    for (const QString& size : m_state->allSizes()) {
        QPushButton* chip = chipButton(size);
        chip->setObjectName(QStringLiteral("matrix-size-chip"));
        chip->setChecked(m_state->sizeTicked(size));
        // The size is copied, since the list it came from is gone by the time of a click. The
        // click changes the state, and the `changed` signal brings the control back here.
        connect(chip, &QPushButton::clicked, m_state, [this, size] { m_state->toggleSize(size); });
        m_chips->addWidget(chip);
        chip->show();
    }
    for (const QString& color : m_state->allColors()) {
        QPushButton* chip = chipButton(color);
        chip->setObjectName(QStringLiteral("matrix-colour-chip"));
        // The disc has the same tone for every colour: it tells a colour chip from a size chip and
        // does not show the colour itself.
        chip->setIcon(paletteMark(tone(Palette::secondary)));
        chip->setChecked(m_state->colorTicked(color));
        connect(chip, &QPushButton::clicked, m_state, [this, color] { m_state->toggleColor(color); });
        m_chips->addWidget(chip);
        chip->show();
    }
}

// Makes the card for one row, filled from the copy the state holds at this moment. The handlers
// carry the row's id and not its position, because removing a row shifts those after it. When the
// id is no longer known, the state's setters do nothing.
QWidget* ArticleBarcodeMatrixDialog::rowCard(const BarcodeRowControllers& row)
{
    auto* card = new OutlinedBox;
    card->setObjectName(QStringLiteral("matrix-row"));
    card->setProperty("rowId", row.id);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(Space::m, Space::s, Space::s, Space::s);
    line->setSpacing(Space::s);
    const int id = row.id;

    InputField* code = input(QStringLiteral("Barcode"), {}, card);
    code->setObjectName(QStringLiteral("matrix-row-code"));
    // As with the base field, the text goes in before the signal is connected; the same order is
    // kept for the other fields of the card.
    code->setText(row.code);
    if (code->lineEdit()) code->lineEdit()->setFont(nabruFont(TextSize::body, Weight::bold));
    connect(code, &InputField::textChanged, m_state, [this, id](const QString& text) { m_state->setRowCode(id, text); });
    InputField* size = input(QStringLiteral("Size"), {}, card);
    size->setObjectName(QStringLiteral("matrix-row-size"));
    size->setText(row.size);
    connect(size, &InputField::textChanged, m_state, [this, id](const QString& text) { m_state->setRowSize(id, text); });
    InputField* colour = input(QStringLiteral("Colour"), {}, card);
    colour->setObjectName(QStringLiteral("matrix-row-colour"));
    colour->setText(row.color);
    connect(colour, &InputField::textChanged, m_state, [this, id](const QString& text) { m_state->setRowColor(id, text); });
    // A mode that is not in the list gives -1 and is shown as the first entry, "Box". The handler
    // falls back the same way when it looks up a label.
    const auto typeAt = kTypeKeys.indexOf(row.packMode);
    Dropdown* type = dropdown(QStringLiteral("Type"), kTypeLabels.value(typeAt < 0 ? 0 : typeAt), kTypeLabels,
                              [this, id](const QString& label) {
                                  const auto at = kTypeLabels.indexOf(label);
                                  m_state->setRowPackMode(id, kTypeKeys.value(at < 0 ? 0 : at));
                              },
                              card);
    type->setObjectName(QStringLiteral("matrix-row-type"));
    InputField* pieces = input(QStringLiteral("Pcs/Pack"), {}, card);
    pieces->setObjectName(QStringLiteral("matrix-row-pieces"));
    pieces->setText(row.pieces);
    if (QLineEdit* edit = pieces->lineEdit()) {
        // Accepts 0 to 1000000 with up to three decimals. Standard notation keeps out input such
        // as "1e3", and the C locale makes the decimal mark a dot whatever the system uses. The
        // validator belongs to the line edit and goes with it.
        auto* numbers = new QDoubleValidator(0, 1000000, 3, edit);
        numbers->setNotation(QDoubleValidator::StandardNotation);
        numbers->setLocale(QLocale::c());
        edit->setValidator(numbers);
    }
    // Unfinished text reaches the state too, for example an emptied field. It is kept as typed,
    // and `toJson` settles on a number later.
    connect(pieces, &InputField::textChanged, m_state, [this, id](const QString& text) { m_state->setRowPieces(id, text); });
    QToolButton* remove = iconButton(markIcon(Mark::Close, tone(Palette::danger)), QStringLiteral("Remove barcode"), card);
    remove->setObjectName(QStringLiteral("matrix-row-remove"));
    connect(remove, &QToolButton::clicked, m_state, [this, id] { m_state->removeRow(id); });

    // The code takes the room: generated codes run long.
    line->addWidget(code, 7, Qt::AlignBottom);
    line->addWidget(size, 2, Qt::AlignBottom);
    line->addWidget(colour, 3, Qt::AlignBottom);
    line->addWidget(type, 3, Qt::AlignBottom);
    line->addWidget(pieces, 2, Qt::AlignBottom);
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return card;
}

// Throws away all cards and makes one for each row of the state. It runs when rows are added,
// removed or generated, never for a change inside a row: new cards would take the focus from the
// field being edited.
void ArticleBarcodeMatrixDialog::rebuildRows()
{
    while (QLayoutItem* item = m_rowsColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion comes later, so the old card is hidden now or it would show among the new
            // ones until then.
            widget->hide();
            // Released on the next turn: the field that sent the change may still be in its handler.
            widget->deleteLater();
        }
        // `takeAt` hands the layout item to the caller. Deleting it frees the item alone, not the
        // widget, which has its own release above.
        delete item;
    }
    for (const BarcodeRowControllers& row : m_state->rows()) {
        QWidget* card = rowCard(row);
        m_rowsColumn->addWidget(card);
        card->show();
    }
}

// Brings all widgets except the row cards in line with the state. It runs after every `changed`,
// also for single keystrokes, so it should stay cheap and must not change the state itself.
void ArticleBarcodeMatrixDialog::redraw()
{
    const bool saving = m_state->saving();
    showText(m_base, m_state->base());
    m_autoGen->setText(m_state->generating() ? QStringLiteral("Generating...") : QStringLiteral("Auto-Gen"));
    m_autoGen->setEnabled(!m_state->generating());
    // Ticks come from the state and override what the click did to the chip. A tap on the mode
    // already chosen would otherwise leave it without a tick.
    for (std::size_t i = 0; i < m_modeChips.size(); ++i)
        m_modeChips[i]->setChecked(barcodeSplitModes()[i].key == m_state->splitMode());
    // The tag is offered in the "box" mode alone. Hiding the chip does not reset the flag, so it
    // is still set when the user returns to that mode.
    m_boxTagChip->setVisible(m_state->splitMode() == QLatin1String("box"));
    m_boxTagChip->setChecked(m_state->boxTag());
    rebuildChips();

    const auto count = m_state->rows().size();
    m_rowsHeading->setText(QStringLiteral("Variant Barcodes (%1)").arg(count));
    m_rowsArea->setVisible(count > 0);
    m_emptyRows->setVisible(count == 0);

    // Has to be worked out before the next line overwrites the old text. The same message shown
    // again does not count as new and does not scroll the dialog.
    const bool newError = m_state->error() && m_error->text() != *m_state->error();
    m_error->setText(m_state->error().value_or(QString()));
    m_error->setVisible(m_state->error().has_value());
    // The line stands under the rows: a refusal after a long list is brought into view.
    if (newError)
        QTimer::singleShot(0, this, [this] {
            // Runs on the next turn of the event loop, so the layout can place the line first. The
            // error may have been cleared by then, hence the second look at whether it is visible.
            if (m_error->isVisible()) bodyArea()->ensureWidgetVisible(m_error);
        });
    // A running save blocks the export, the cancel and the close button. A running export blocks
    // only a second export.
    m_export->setEnabled(!saving && !m_state->exporting());
    m_export->setText(m_state->exporting() ? QStringLiteral("Exporting...") : QStringLiteral("Export Stickers PDF"));
    m_cancel->setEnabled(!saving);
    closeButton()->setEnabled(!saving);
    // Only with catalogue.edit; the stickers stay open to everyone who sees the article.
    m_save->setEnabled(!saving && m_state->canSave());
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Barcodes"));
    // Called after each change because the answers of `writing` and `holdsEntries` may have
    // changed with it. It has to come before the next call, which has the last word on taps
    // outside.
    guardDismissal();
    // Never by a tap outside, whatever the guard allows.
    setBarrierDismissible(false);
}

// True only while the save request is under way; writing a sticker sheet does not count.
bool ArticleBarcodeMatrixDialog::writing() const
{
    return m_state->saving();
}

bool ArticleBarcodeMatrixDialog::holdsEntries() const
{
    return m_state->edited();
}

// Saves through the state and closes the dialog when that worked. Nothing comes back when a row
// was refused, the request failed or a save is already running; the dialog then stays open, and
// any message reaches the error line through `redraw`.
QCoro::Task<void> ArticleBarcodeMatrixDialog::saveBarcodes()
{
    const QPointer<ArticleBarcodeMatrixDialog> self(this);
    const std::optional<Json> saved = co_await m_state->save();
    // The dialog may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self || !saved) co_return;
    // Has to be set before `accept`, because the function that opened the dialog reads it as soon
    // as the dialog is finished.
    m_result = saved;
    // Shown on the parent, since the dialog itself is about to close.
    toast(parentWidget(), QStringLiteral("Saved ") + counted(qint64(m_state->rows().size()), QStringLiteral("variant barcode"))
                              + QLatin1Char('.'));
    accept();
}

// Exports the rows as they stand, saved or not. The dialog stays open, so the notice appears on
// the dialog itself.
QCoro::Task<void> ArticleBarcodeMatrixDialog::exportStickers()
{
    const QPointer<ArticleBarcodeMatrixDialog> self(this);
    const std::optional<QString> path = co_await m_state->printLabels();
    if (!self || !path) co_return;
    toast(this, QStringLiteral("Barcode sticker sheet saved: ") + *path);
}

// Opens the dialog without blocking the event loop and waits for it to finish. The caller gets an
// article only after an accepted save; closing, cancelling and a missing parent all give none.
QCoro::Task<std::optional<Json>> showArticleBarcodeMatrixDialog(QWidget* parent, SalesApi& api, Json article)
{
    if (!parent) co_return std::nullopt;
    // The dialog is a child of the window and is destroyed with it. The guarded pointer turns null
    // in that case, and the function ends without an answer.
    const QPointer<ArticleBarcodeMatrixDialog> dialog =
        new ArticleBarcodeMatrixDialog(api, std::move(article), parent->window());
    dialog->open();
    const int outcome = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<Json> answer;
    if (outcome == QDialog::Accepted) answer = dialog->savedArticle();
    // The answer is copied out first. Plain deletion would be too early here, as the dialog may
    // still be inside the call that finished it.
    dialog->deleteLater();
    co_return answer;
}
