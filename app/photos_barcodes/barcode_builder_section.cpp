/*
 * Builds a matrix of variant barcodes from typed sizes, colours and quantities, and previews it.
 * The state object reads the fields, generates the rows and hands them to the owner through
 * callbacks; it keeps neither the rows nor the split mode itself, but asks for both when it needs
 * them. Its changed signal makes the section redraw everything from the state. Edits by the user
 * rebuild the rows at once, while the section's own writes to a field are muted and followed by
 * one explicit rebuild.
 */
#include "photos_barcodes/barcode_builder_section.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "photos_barcodes/variant_barcodes.h"
#include "api/size_colour.h"
#include "photos_barcodes/variant_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kPreviewTags = 12;

// A missing field counts as an empty one here and in the helpers below, so an owner may leave
// inputs out.
QStringList sizeTokens(const InputField* sizes)
{
    return sizes ? splitVariantTokens(sizes->text()) : QStringList();
}

QStringList colourTokens(const InputField* colours)
{
    // Range expansion is switched off for colours, while sizes use the splitter's defaults.
    return colours ? splitVariantTokens(colours->text(), {.expandRanges = false}) : QStringList();
}

// A missing number comes back as empty, not as 0, because the callers differ in what they put in
// its place: 1 piece when rows are built, 0 when a set size is offered.
std::optional<double> typedNumber(const InputField* field)
{
    return field ? barcodes::readTypedNumber(field->text().trimmed()) : std::nullopt;
}

QString wholeNumber(double value)
{
    // Fixed notation avoids an exponent: 1200000 stays "1200000", where the default format would
    // give "1.2e+06".
    return QString::number(value, 'f', 0);
}

// Bars of unequal width, as a code is printed.
QIcon codeMark(const QColor& color)
{
    return drawnIcon([](QPainter& painter) {
        painter.drawLine(QPointF(4, 6), QPointF(4, 18));
        painter.drawLine(QPointF(7.5, 6), QPointF(7.5, 18));
        painter.drawLine(QPointF(10, 6), QPointF(10, 18));
        painter.drawLine(QPointF(14, 6), QPointF(14, 18));
        painter.drawLine(QPointF(16.5, 6), QPointF(16.5, 18));
        painter.drawLine(QPointF(20, 6), QPointF(20, 18));
    }, color);
}

QString previewHeading(std::size_t count)
{
    return QStringLiteral("Preview (") + counted(qint64(count), QStringLiteral("scannable barcode")) + QLatin1Char(')');
}

}  // namespace

InputField* barcodeBaseField(QWidget* parent)
{
    InputOptions options;
    options.hint = QStringLiteral("Scan, type or Auto-Gen");
    auto* field = input(QStringLiteral("Base barcode identifier"), options, parent);
    field->setObjectName(QStringLiteral("barcode-base"));
    return field;
}

BarcodeMatrixBuilderSectionState::BarcodeMatrixBuilderSectionState(BarcodeBuilderInputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_api(m_inputs.api)
{
    for (InputField* field : {m_inputs.sizes, m_inputs.colours, m_inputs.pieces, m_inputs.set, m_inputs.base}) {
        if (!field) continue;
        connect(field, &InputField::textChanged, this, [this] {
            if (!m_writing) rebuildPreview();
        });
    }
}

QString BarcodeMatrixBuilderSectionState::splitMode() const
{
    return m_inputs.splitMode ? m_inputs.splitMode() : QString::fromLatin1(kDefaultBarcodeSplitMode);
}

Json BarcodeMatrixBuilderSectionState::rows() const
{
    if (!m_inputs.rows) return Json::array();
    Json rows = m_inputs.rows();
    // Anything but an array, null included, is turned into an empty one, so callers can count and
    // loop without testing.
    return rows.is_array() ? rows : Json::array();
}

std::optional<double> BarcodeMatrixBuilderSectionState::offeredSetSize() const
{
    // Pieces are rounded first, and a missing number becomes 0, which means no offer. With 12
    // pieces and the sizes S, M and L the offer is 36; a single size gives none, as the set would
    // equal the pieces.
    const double pieces = std::round(typedNumber(m_inputs.pieces).value_or(0));
    const auto sizes = sizeTokens(m_inputs.sizes).size();
    if (pieces <= 0 || sizes < 2) return std::nullopt;
    return pieces * double(sizes);
}

void BarcodeMatrixBuilderSectionState::setRows(const Json& rows)
{
    if (m_inputs.onRowsChanged) m_inputs.onRowsChanged(rows);
}

void BarcodeMatrixBuilderSectionState::rebuildPreview()
{
    const QString base = m_inputs.base ? m_inputs.base->text().trimmed() : QString();
    if (base.isEmpty()) {
        // Without a base there are no codes to build, so old rows are cleared, but the owner is
        // told only if there were some. The changed signal is still sent, because the offered set
        // size depends on other fields.
        if (!rows().empty()) setRows(Json::array());
        emit changed();
        return;
    }
    const double pieces = typedNumber(m_inputs.pieces).value_or(1);
    const double setSize = typedNumber(m_inputs.set).value_or(0);
    VariantBarcodeOptions options;
    options.existing = rows();
    setRows(generateVariantBarcodes(base, colourTokens(m_inputs.colours), sizeTokens(m_inputs.sizes), splitMode(),
                                    pieces, setSize, options));
    emit changed();
}

void BarcodeMatrixBuilderSectionState::pickSplitMode(const QString& key)
{
    // The first changed signal lets the chips follow a mode the owner has already stored. The
    // timer is tied to this object, so the delayed rebuild is dropped if the state is deleted
    // first.
    if (m_inputs.onModeChanged) m_inputs.onModeChanged(key);
    emit changed();
    // The editor may take the mode over on its next turn; the rows follow it after that.
    QTimer::singleShot(0, this, [this] { rebuildPreview(); });
}

QCoro::Task<void> BarcodeMatrixBuilderSectionState::autoGenerateBase()
{
    if (m_busy) co_return;
    // The state may be deleted while the call is pending. This guard is taken before the wait and
    // must be tested after it, before any member is touched.
    const QPointer<BarcodeMatrixBuilderSectionState> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();
    std::optional<QString> failure;
    QString barcode;
    try {
        if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json body = Json::object();
        const Json answer = co_await m_api->call(QStringLiteral("/catalogue/barcodes/auto-generate"),
                                                 QStringLiteral("POST"), body);
        // An answer without a barcode, or with a null one, leaves the text empty, and the base
        // field then keeps what it had.
        if (answer.is_object())
            if (const auto it = answer.find("barcode"); it != answer.end() && !it->is_null())
                barcode = qs(jsonText(*it)).trimmed();
    } catch (const std::exception& error) {
        // Only a local is written here, since members are out of bounds until self has been
        // tested.
        failure = failureText(error);
    }
    if (!self) co_return;
    m_busy = false;
    if (failure) {
        m_error = failure;
    } else if (!barcode.isEmpty() && m_inputs.base) {
        write(m_inputs.base, barcode);
        rebuildPreview();
    }
    emit changed();
}

void BarcodeMatrixBuilderSectionState::autoCalcSet()
{
    // Looser than offeredSetSize: a missing number counts as 1 and one size is enough. The button
    // is shown only with an offer, so a click on it gives the same figure as its text.
    const double pieces = std::round(typedNumber(m_inputs.pieces).value_or(1));
    const auto sizes = sizeTokens(m_inputs.sizes).size();
    if (pieces <= 0 || sizes == 0 || !m_inputs.set) return;
    write(m_inputs.set, wholeNumber(pieces * double(sizes)));
    rebuildPreview();
}

// One rebuild follows a write of the section's own, not one for the write and one after it.
void BarcodeMatrixBuilderSectionState::write(InputField* field, const QString& text)
{
    // The text field signals its change before setText returns, so the flag covers just that
    // signal. Callers must check the field for null first and rebuild themselves afterwards.
    m_writing = true;
    field->setText(text);
    m_writing = false;
}

BarcodeMatrixBuilderSection::BarcodeMatrixBuilderSection(BarcodeBuilderInputs inputs, QWidget* parent)
    : QWidget(parent), m_state(new BarcodeMatrixBuilderSectionState(std::move(inputs), this))
{
    setObjectName(QStringLiteral("barcode-builder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::m);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(Space::s);
    auto* mark = new QLabel;
    mark->setPixmap(codeMark(tone(Palette::muted)).pixmap(Size::mark, Size::mark));
    heading->addWidget(mark);
    heading->addWidget(sectionLabel(QStringLiteral("BARCODE & VARIANT MATRIX (OPTIONAL)")));
    heading->addStretch(1);
    m_setButton = textButton(QString());
    m_setButton->setObjectName(QStringLiteral("barcode-set-size"));
    // The heading keeps its height whether the button is offered or not, so the form stays put.
    QSizePolicy keepsItsPlace = m_setButton->sizePolicy();
    keepsItsPlace.setRetainSizeWhenHidden(true);
    m_setButton->setSizePolicy(keepsItsPlace);
    connect(m_setButton, &QPushButton::clicked, m_state, &BarcodeMatrixBuilderSectionState::autoCalcSet);
    heading->addWidget(m_setButton);
    layout->addLayout(heading);

    auto* baseLine = new QHBoxLayout;
    baseLine->setSpacing(Space::m);
    m_base = m_state->inputs().base;
    if (m_base) {
        // The old parent must be noted before the layout takes the field over and makes the
        // section its parent.
        m_baseHome = m_base->parentWidget();
        baseLine->addWidget(m_base, 1);
    }
    m_autoGen = outlinedButton(QStringLiteral("Auto-Gen"));
    m_autoGen->setObjectName(QStringLiteral("barcode-auto-gen"));
    connect(m_autoGen, &QPushButton::clicked, m_state, [this] { m_state->autoGenerateBase(); });
    baseLine->addWidget(m_autoGen, 0, Qt::AlignBottom);
    layout->addLayout(baseLine);

    m_error = plainText(wrapped(bodyText(QString())));
    m_error->setObjectName(QStringLiteral("barcode-error"));
    setTextColor(m_error, tone(Palette::danger));
    layout->addWidget(m_error);

    auto* chips = new QWidget;
    auto* chipRow = new WrapRow(Space::s, Space::s, chips);
    for (const BarcodeSplitMode& mode : barcodeSplitModes()) {
        QPushButton* chip = chipButton(mode.label);
        chip->setObjectName(QStringLiteral("barcode-mode-") + mode.key);
        chip->setProperty("modeKey", mode.key);
        connect(chip, &QPushButton::clicked, m_state, [this, key = mode.key] { m_state->pickSplitMode(key); });
        chipRow->addWidget(chip);
        m_modeChips.push_back(chip);
    }
    layout->addWidget(chips);

    auto* preview = new OutlinedBox;
    m_preview = preview;
    m_preview->setObjectName(QStringLiteral("barcode-preview"));
    auto* previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    previewColumn->setSpacing(Space::s);
    m_previewHeading = bodyText(QString());
    m_previewHeading->setObjectName(QStringLiteral("barcode-preview-heading"));
    m_previewHeading->setFont(nabruFont(TextSize::label, Weight::bold));
    previewColumn->addWidget(m_previewHeading);
    m_previewTags = new QWidget;
    m_previewTags->setObjectName(QStringLiteral("barcode-preview-tags"));
    m_tagRow = new WrapRow(Space::s, Space::s, m_previewTags);
    previewColumn->addWidget(m_previewTags);
    m_more = caption(QString());
    m_more->setObjectName(QStringLiteral("barcode-preview-more"));
    previewColumn->addWidget(m_more);
    layout->addWidget(m_preview);

    // The state's earlier signals had no listener here, so the first drawing is done by hand, once
    // all the widgets that redraw touches exist.
    connect(m_state, &BarcodeMatrixBuilderSectionState::changed, this, &BarcodeMatrixBuilderSection::redraw);
    redraw();
}

BarcodeMatrixBuilderSection::~BarcodeMatrixBuilderSection()
{
    // A child is deleted with its parent, so the borrowed field is handed back first. It is left
    // alone if something else has adopted it since, or if it had no parent to go back to.
    if (m_base && m_baseHome && m_base->parentWidget() == this) {
        m_base->hide();
        m_base->setParent(m_baseHome);
    }
}

void BarcodeMatrixBuilderSection::redraw()
{
    const auto offered = m_state->offeredSetSize();
    m_setButton->setVisible(offered.has_value());
    if (offered) m_setButton->setText(QStringLiteral("Set = ") + wholeNumber(*offered) + QStringLiteral(" pcs"));

    m_autoGen->setText(m_state->busy() ? QStringLiteral("...") : QStringLiteral("Auto-Gen"));
    m_autoGen->setEnabled(!m_state->busy());
    m_error->setText(m_state->error().value_or(QString()));
    m_error->setVisible(m_state->error().has_value());

    const QString mode = m_state->splitMode();
    for (QPushButton* chip : m_modeChips) chip->setChecked(chip->property("modeKey").toString() == mode);

    const Json rows = m_state->rows();
    m_preview->setVisible(!rows.empty());
    // Old tags go before the early return, so none are left behind when the rows run out.
    clearLayout(m_tagRow);
    if (rows.empty()) return;
    m_previewHeading->setText(previewHeading(rows.size()));
    int shown = 0;
    for (const Json& row : rows) {
        // With 15 rows the loop stops on the thirteenth, leaving 12 tags, and the line below them
        // reads "+3 more".
        if (shown++ == kPreviewTags) break;
        const QString code = row.is_object() ? qs(jsonText(row.value("code", Json()))) : QString();
        Tag* chip = tag(code + QStringLiteral(" (") + variantBarcodePackLabel(row) + QLatin1Char(')'));
        plainText(chip);
        chip->setObjectName(QStringLiteral("barcode-preview-tag"));
        m_tagRow->addWidget(chip);
    }
    // The size is made signed first: with 5 rows the difference is -7 and the line is hidden,
    // where unsigned arithmetic would wrap to a huge count.
    const auto hidden = int(rows.size()) - kPreviewTags;
    m_more->setVisible(hidden > 0);
    if (hidden > 0) m_more->setText(QStringLiteral("+%1 more").arg(hidden));
}
