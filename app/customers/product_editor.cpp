/*
 * Collects a new article in a dialog, checks it and creates it with a single POST. Widgets write
 * every change into the form held by ProductEditorState, and refresh() shows the state's busy flag
 * and failure on the widgets. Saving passes two checks: productFieldErrors marks single fields,
 * then productBody turns the texts into numbers and may stop with one message. ProductEditorState
 * sends the body and keeps its request id until a create succeeds; the dialog is then accepted,
 * which openProductEditor reports as true.
 */
#include "customers/product_editor.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "photos_barcodes/barcode_builder_section.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPartGap = Space::lg;
// Tax is held in hundredths of a percent, so 10000 stands for 100 %.
constexpr qint64 kMostTaxBps = 10000;

constexpr auto kRequired = "Please complete this field";
constexpr auto kBadQuantity = "Enter a valid quantity.";
constexpr auto kNoPieces = "Enter a quantity above 0.";
constexpr auto kBadSet = "Enter a whole number from 1 to 999999";
constexpr auto kMinimumTooLow = "Enter a minimum quantity of 1 or more.";
constexpr auto kTaxTooHigh = "Enter a tax rate of at most 100 %.";
constexpr auto kMinimumNotWhole = "Enter the minimum quantity as a whole number.";

QString message(const char* text)
{
    return QString::fromUtf8(text);
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The minimum quantity as a whole number (a sign allowed, blanks around ignored), or nothing.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    // Digits alone can still be too large: 99999999999999999999 matches the pattern, but
    // toLongLong clears ok and the result is nothing.
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Turns the parser's exception into nothing, so that the tax check can pass over unreadable text
// and leave it to productBody to report.
std::optional<qint64> hundredths(const QString& text)
{
    try {
        return parseHundredths(text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

}  // namespace

// Every text key is inserted, even when empty, because QHash equality tells a missing key from an
// empty value. Otherwise a field typed in and cleared again would still make the form count as
// changed.
ProductForm::ProductForm()
{
    for (const char* key : {ProductField::name, ProductField::sku, ProductField::category, ProductField::fabric,
                            ProductField::sizes, ProductField::colors, ProductField::packingQuantity,
                            ProductField::description, ProductField::setOf, ProductField::price})
        texts.insert(QString::fromLatin1(key), QString());
    texts.insert(QString::fromLatin1(ProductField::tax), QStringLiteral("0"));
    texts.insert(QString::fromLatin1(ProductField::min), QStringLiteral("1"));
}

// changed() compares against a fresh form through this operator. A member left out here could be
// edited without the dialog knowing that it holds entries.
bool ProductForm::operator==(const ProductForm& other) const
{
    return texts == other.texts && unit == other.unit && base == other.base && splitMode == other.splitMode &&
           rows == other.rows && customValues == other.customValues;
}

// A new ProductForm starts with "piece", so that value has to stay among these choices.
const QStringList& sellingUnits()
{
    static const QStringList units = {QStringLiteral("piece"), QStringLiteral("dozen"), QStringLiteral("pack")};
    return units;
}

QString priceLabel(const QString& unit)
{
    return QStringLiteral("Price per ") + unit + QStringLiteral(" \u00B7 INR");
}

QString minimumLabel(const QString& unit)
{
    return QStringLiteral("Minimum quantity \u00B7 ") + unit;
}

// Checks for missing values first. The range checks for minimum and tax skip a field that is
// already marked, so its first message stays. A price, minimum or tax that does not read as a
// number passes here and is reported by productBody on the failure line.
QHash<QString, QString> productFieldErrors(const ProductForm& form)
{
    QHash<QString, QString> errors;
    for (const char* name : {ProductField::name, ProductField::sku, ProductField::category, ProductField::price,
                             ProductField::min, ProductField::tax})
        if (const auto problem = requiredText(form.text(name))) errors.insert(key(name), *problem);

    // Up to six decimals, with digits on both sides of the point: "12" and "2.5" match, ".5" and
    // "1.1234567" do not.
    static const QRegularExpression quantity(QStringLiteral("^[0-9]+(?:\\.[0-9]{1,6})?$"));
    const QString pieces = form.text(ProductField::packingQuantity).trimmed();
    if (!pieces.isEmpty()) {
        if (!quantity.match(pieces).hasMatch()) errors.insert(key(ProductField::packingQuantity), message(kBadQuantity));
        // A box of no pieces would make every box barcode count nothing.
        else if (pieces.toDouble() <= 0) errors.insert(key(ProductField::packingQuantity), message(kNoPieces));
    }
    // One to six digits without a leading zero, which gives 1 to 999999; "0" and "012" fail.
    static const QRegularExpression set(QStringLiteral("^[1-9][0-9]{0,5}$"));
    const QString setOf = form.text(ProductField::setOf).trimmed();
    if (!setOf.isEmpty() && !set.match(setOf).hasMatch()) errors.insert(key(ProductField::setOf), message(kBadSet));

    // An order below one of the selling unit, or a tax above the whole price, makes no sense.
    if (!errors.contains(key(ProductField::min)))
        if (const auto minimum = wholeNumber(form.text(ProductField::min)); minimum && *minimum < 1)
            errors.insert(key(ProductField::min), message(kMinimumTooLow));
    // Compared in hundredths: "18" reads as 1800 and passes, "100.01" reads as 10001 and exceeds
    // 10000.
    if (!errors.contains(key(ProductField::tax)))
        if (const auto tax = hundredths(form.text(ProductField::tax)); tax && *tax > kMostTaxBps)
            errors.insert(key(ProductField::tax), message(kTaxTooHigh));
    return errors;
}

// Stops at the first failure and leaves the body null. The limits on minimum and tax are tested
// again, so the result keeps them even when the caller did not run productFieldErrors.
ProductBody productBody(const ProductForm& form, const QString& requestId)
{
    ProductBody built;
    qint64 price = 0;
    qint64 tax = 0;
    try {
        // Whole numbers avoid rounding errors in money: a price of "499.50" becomes 49950 paise
        // and a tax of "5" becomes 500.
        price = parseHundredths(form.text(ProductField::price));
        tax = parseHundredths(form.text(ProductField::tax));
    } catch (const FormatError& error) {
        built.failure = failureText(error);
        return built;
    }
    const auto minimum = wholeNumber(form.text(ProductField::min));
    if (!minimum) {
        built.failure = message(kMinimumNotWhole);
        return built;
    }
    if (*minimum < 1) {
        built.failure = message(kMinimumTooLow);
        return built;
    }
    if (tax > kMostTaxBps) {
        built.failure = message(kTaxTooHigh);
        return built;
    }

    Json body = Json::object();
    // The form keys serve as the JSON names too, so renaming a ProductField value changes the
    // request. Fabric, sizes and colors are sent even when empty, unlike the optional values
    // further down.
    for (const char* key : {ProductField::name, ProductField::sku, ProductField::category, ProductField::fabric,
                            ProductField::sizes, ProductField::colors})
        body[key] = us(form.text(key).trimmed());
    body["unit"] = us(form.unit);
    body["pricePaise"] = price;
    body["taxBps"] = tax;
    body["minQty"] = *minimum;
    const QString setOf = form.text(ProductField::setOf).trimmed();
    if (!setOf.isEmpty()) body["setOf"] = us(setOf);
    const QString pieces = form.text(ProductField::packingQuantity).trimmed();
    if (!pieces.isEmpty()) body["packingQuantity"] = us(pieces);
    const QString base = form.base.trimmed();
    // Split mode and variant rows go out only along with a base barcode. Rows left in the form
    // after the base was cleared are therefore not sent.
    if (!base.isEmpty()) {
        body["barcode"] = us(base);
        body["barcodeSplitMode"] = us(form.splitMode);
        if (form.rows.is_array() && !form.rows.empty()) body["variantBarcodes"] = form.rows;
    }
    body["description"] = us(form.text(ProductField::description).trimmed());
    // An empty object is left out, so an article without custom values has no customFields entry.
    if (form.customValues.is_object() && !form.customValues.empty()) body["customFields"] = form.customValues;
    // A retry after a lost answer must not add the article twice.
    body["requestId"] = us(requestId);
    built.body = std::move(body);
    return built;
}

// The leading :: picks the global function that makes an id. Plain requestId() would find the
// member getter, which returns the very field being set.
ProductEditorState::ProductEditorState(SalesApi& api, QObject* parent)
    : QObject(parent), m_api(&api), m_requestId(::requestId())
{
}

// Sends the form as it stands and returns true once the POST went through. A call made while
// another is running, or after the API object has gone, returns false and changes nothing.
QCoro::Task<bool> ProductEditorState::save()
{
    if (m_busy || !m_api) co_return false;
    // The owner can be destroyed while the request is under way, and this object with it. The
    // guarded pointer tells afterwards whether members may still be touched.
    const QPointer<ProductEditorState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_failure.reset();
    emit updated();
    ProductBody built = productBody(form, m_requestId);
    // A body that could not be built skips the request but still runs the steps at the end, so
    // busy is cleared and updated() goes out as after a failed call.
    std::optional<QString> failure = built.failure;
    if (!failure) {
        try {
            co_await api->call(QString::fromLatin1(kPath), QStringLiteral("POST"), built.body);
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
    }
    // This object is gone, so no member may be used, yet the caller still learns whether the
    // create succeeded.
    if (!self) co_return !failure;
    // A failed attempt keeps the id, even if the form is edited before the retry. After a success
    // the next article needs a new one, or it would go out under the id of the last.
    if (!failure) m_requestId = ::requestId();
    m_busy = false;
    m_failure = failure;
    emit updated();
    co_return !failure;
}

// The body is built before the add button, and refresh() returns early while that button is null.
// Signals raised during building therefore do no harm, and the refresh() at the end is the first
// to take effect. The state object is a child of the dialog and is destroyed with it.
ProductEditor::ProductEditor(SalesApi& api, QWidget* window)
    : GuardedDialog(QStringLiteral("Add a catalogue article"),
                  QStringLiteral("Price and quantity are measured in the selected selling unit."), new QWidget,
                  nullptr, window),
      m_api(api), m_state(new ProductEditorState(api, this))
{
    setObjectName(QStringLiteral("product-editor"));
    // Adds back the width the dialog takes around its body. If bodyContentWidth(720) gave 672, the
    // dialog would ask for 720 + 48 = 768.
    setPreferredWidth(kContentWidth + (kContentWidth - bodyContentWidth(kContentWidth)));
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBody());

    auto* actions = new DialogActions;
    m_add = filledButton(QStringLiteral("Add article"), actions);
    m_add->setObjectName(QStringLiteral("product-add"));
    // The returned task is dropped here. A QCoro task starts at once and runs to its end without
    // anyone holding it.
    connect(m_add, &QPushButton::clicked, this, [this] { save(); });
    actions->add(m_add);
    setActions(actions);

    connect(m_state, &ProductEditorState::updated, this, [this] { refresh(); });
    refresh();
}

// Creates one field tied to a form key. The holder must already have a layout, and the key must
// match a ProductField name, because save() looks up error texts by it.
InputField* ProductEditor::addField(QWidget* holder, const char* key, const QString& label, int lines,
                                    const QString& hint)
{
    const QString name = QString::fromLatin1(key);
    auto* field = input(label, InputOptions{.hint = hint, .lines = lines}, holder);
    field->setObjectName(QStringLiteral("product-") + name);
    // Set before the signal is connected, so filling in the starting text does not write back to
    // the form.
    field->setText(m_state->form.texts.value(name));
    connect(field, &InputField::textChanged, this, [this, name](const QString& typed) {
        m_state->form.texts[name] = typed;
        refresh();
    });
    holder->layout()->addWidget(field);
    m_fields.insert(name, field);
    return field;
}

// The order matters beyond looks: the barcode builder further down is handed four of these input
// fields, and field() returns null for one not yet added.
QWidget* ProductEditor::buildBody()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("product-body"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPartGap);

    auto* holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("product-fields"));
    // Gives the holder the layout that addField reaches through holder->layout(), so it has to
    // come before the first field.
    new Fields(holder);
    const QString unit = m_state->form.unit;
    addField(holder, ProductField::name, QStringLiteral("Article name"));
    addField(holder, ProductField::sku, QStringLiteral("Article code / SKU"));
    addField(holder, ProductField::category, QStringLiteral("Category"));
    addField(holder, ProductField::fabric, QStringLiteral("Fabric"));
    addField(holder, ProductField::sizes, QStringLiteral("Available sizes"));
    addField(holder, ProductField::colors, QStringLiteral("Colours"));
    addField(holder, ProductField::packingQuantity, QStringLiteral("Pieces per box (optional)"));
    addField(holder, ProductField::description, QStringLiteral("Description"), 2);
    addField(holder, ProductField::setOf, QStringLiteral("Set of (optional)"), 1,
             QStringLiteral("Separate from pieces per box"));
    m_unit = dropdown(QStringLiteral("Selling unit"), unit, sellingUnits(),
                      [this](const QString& chosen) {
                          m_state->form.unit = chosen;
                          refresh();
                      },
                      holder);
    m_unit->setObjectName(QStringLiteral("product-unit"));
    holder->layout()->addWidget(m_unit);
    // The label carries the unit chosen at this moment; refresh() sets it again when the unit
    // changes, and does the same for the minimum.
    addField(holder, ProductField::price, priceLabel(unit))->lineEdit()->setInputMethodHints(
        Qt::ImhFormattedNumbersOnly);
    addField(holder, ProductField::min, minimumLabel(unit))->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    addField(holder, ProductField::tax, QStringLiteral("Tax rate \u00B7 %"))->lineEdit()->setInputMethodHints(
        Qt::ImhFormattedNumbersOnly);
    layout->addWidget(holder);

    layout->addWidget(wrapped(caption(QStringLiteral("Enter the tax rate your business applies to this article."),
                                      content)));

    // Kept outside m_fields, so save() sets no error text on it and its value goes to form.base
    // instead of the texts.
    m_base = barcodeBaseField(content);
    connect(m_base, &InputField::textChanged, this, [this](const QString& typed) {
        m_state->form.base = typed;
        refresh();
    });
    BarcodeBuilderInputs inputs;
    inputs.api = &m_api;
    inputs.base = m_base;
    inputs.sizes = field(ProductField::sizes);
    inputs.colours = field(ProductField::colors);
    inputs.pieces = field(ProductField::packingQuantity);
    inputs.set = field(ProductField::setOf);
    // Split mode and rows are read and written through callbacks, so the form holds the values
    // that will be sent.
    inputs.splitMode = [this] { return m_state->form.splitMode; };
    inputs.onModeChanged = [this](const QString& key) {
        m_state->form.splitMode = key;
        refresh();
    };
    inputs.rows = [this] { return m_state->form.rows; };
    inputs.onRowsChanged = [this](const Json& rows) {
        m_state->form.rows = rows;
        refresh();
    };
    m_barcodes = new BarcodeMatrixBuilderSection(std::move(inputs), content);
    layout->addWidget(m_barcodes);

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("article");
    custom.values = m_state->form.customValues;
    // The form takes the new values first, then the editor is given the same ones, so that both
    // hold one set.
    custom.onChanged = [this](const Json& values) {
        m_state->form.customValues = values;
        m_customFields->setValues(values);
        refresh();
    };
    m_customFields = new QuarnCustomFieldsEditor(m_api, std::move(custom), content);
    m_customFields->setObjectName(QStringLiteral("product-custom-fields"));
    // Without article fields the block would only leave a second gap above the failure line.
    connect(m_customFields, &QuarnCustomFieldsEditor::loadingEnded, this,
            [this] { m_customFields->setVisible(!m_customFields->definitions().empty()); });
    layout->addWidget(m_customFields);

    m_failure = plainText(wrapped(bodyText(QString(), content)));
    m_failure->setObjectName(QStringLiteral("product-failure"));
    styleLabel(m_failure, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    layout->addWidget(m_failure);
    return content;
}

// Runs after each edit and whenever the state reports a change. It sets labels, enabled flags and
// the failure line but never a field's text, since that could raise textChanged and lead straight
// back here.
void ProductEditor::refresh()
{
    if (!m_add) return;  // still being built
    const ProductEditorState& s = *m_state;
    const bool busy = s.busy();
    field(ProductField::price)->setLabel(priceLabel(s.form.unit));
    field(ProductField::min)->setLabel(minimumLabel(s.form.unit));
    m_add->setText(busy ? QStringLiteral("Saving\u2026") : QStringLiteral("Add article"));
    m_add->setEnabled(!busy);
    // Locked together with the add button while the request runs, and released by the updated()
    // that ends the save.
    closeButton()->setEnabled(!busy);
    if (m_customFields) m_customFields->setInputsEnabled(!busy);
    m_failure->setText(s.failure().value_or(QString()));
    m_failure->setVisible(s.failure().has_value());
    // Called on each refresh because writing() and holdsEntries() give new answers as the state
    // changes.
    guardDismissal();
}

// Checks the fields, then leaves the sending to the state. The dialog closes only after a
// successful create.
QCoro::Task<void> ProductEditor::save()
{
    if (m_state->busy()) co_return;
    const QHash<QString, QString> errors = productFieldErrors(m_state->form);
    // Goes through all fields, not just the failing ones: a field without an error gets an empty
    // text, which removes the mark left by an earlier attempt.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) it.value()->setErrorText(errors.value(it.key()));
    if (!errors.isEmpty()) co_return;
    // The dialog may be destroyed during the wait, so it has to be tested before accept() is
    // called.
    const QPointer<ProductEditor> self(this);
    const bool saved = co_await m_state->save();
    // After a failure the dialog stays open with its entries, and the state's updated() has
    // already put the message on the failure line.
    if (!self || !saved) co_return;
    accept();
}

bool ProductEditor::writing() const
{
    return m_state->busy();
}

// Compares with a fresh form: changing the tax from "0" to "5" counts as an entry, and setting it
// back to "0" no longer does.
bool ProductEditor::holdsEntries() const
{
    return m_state->changed();
}

// Waits until the dialog ends. The result is false for a null parent, for a dialog closed without
// creating, and for one destroyed during the wait.
QCoro::Task<bool> openProductEditor(QWidget* parent, SalesApi& api)
{
    if (!parent) co_return false;
    // Guarded because the window owns the dialog and may take it down before the wait is over.
    const QPointer<ProductEditor> dialog = new ProductEditor(api, parent->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return false;
    // Closing a dialog only hides it, so without this each opened editor would stay in memory
    // until its window goes.
    dialog->deleteLater();
    co_return result == QDialog::Accepted;
}
