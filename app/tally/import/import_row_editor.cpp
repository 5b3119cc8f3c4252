/*
 * Turns one proposed article into editable texts, checks what the user made of them and builds the
 * override record from texts that pass. importRowFields() fills the form; save() collects the form
 * again and hands it to checkImportRow(), which returns either a record or messages to show, never
 * both. These two functions touch no widgets, so the rules stand apart from the dialog. ask() runs
 * the dialog as a coroutine and yields the record, or nothing when the user cancels. Prices and
 * tax are typed as decimals but kept as whole hundredths.
 */
#include "tally/import/import_row_editor.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr auto kRequired = "Required";
constexpr auto kChooseUnit = "Choose the selling unit";
constexpr auto kOutOfRange = "Check price, tax (0–100%) and quantity (1–10000).";
constexpr auto kWholeQuantity = "Enter the minimum quantity as a whole number.";
// Price and tax limits are in hundredths, the unit parseHundredths() returns: 1 is 0.01, 100000000
// is 1,000,000.00 and a tax of 10000 is 100.00%. Quantities are plain whole numbers.
constexpr qint64 kLowestPrice = 1;
constexpr qint64 kHighestPrice = 100000000;
constexpr qint64 kHighestTax = 10000;
constexpr qint64 kLowestQuantity = 1;
constexpr qint64 kHighestQuantity = 10000;

// The result refers into `map`, or to a shared empty object when the key is missing or holds
// something else. `map` therefore has to outlive it, and callers can look up keys in it without
// another type check.
const Json& objectAt(const Json& map, const char* key)
{
    static const Json empty = Json::object();
    if (!map.is_object()) return empty;
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : empty;
}

QString textAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(jsonText(*it));
}

// The fields in the order the dialog shows them, with their labels.
const QList<std::pair<QString, QString>>& fieldLabels()
{
    // Each key also names its input, indexes m_fields and matches a key of fieldErrors. Renaming
    // one here alone would lose that field's text or message, and save() would dereference a null
    // field.
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("name"), QStringLiteral("Article name")},
        {QStringLiteral("sku"), QStringLiteral("Article code")},
        {QStringLiteral("category"), QStringLiteral("Category")},
        {QStringLiteral("price"), QStringLiteral("Selling price (INR)")},
        {QStringLiteral("tax"), QStringLiteral("Tax (%) · optional")},
        {QStringLiteral("minQty"), QStringLiteral("Minimum quantity")},
    };
    return labels;
}

}  // namespace

const QStringList& importSellingUnits()
{
    static const QStringList units{QStringLiteral("piece"), QStringLiteral("dozen"), QStringLiteral("pack")};
    return units;
}

ImportRowFields importRowFields(const Json& row)
{
    const Json& proposed = objectAt(row, "proposed");
    ImportRowFields fields;
    fields.name = textAt(proposed, "name");
    fields.sku = textAt(proposed, "sku");
    fields.category = textAt(proposed, "category");
    fields.minQty = textAt(proposed, "minQty");
    // A price that is absent or not a number leaves the field empty, which checkImportRow() then
    // reports as required.
    const auto price = proposed.find("pricePaise");
    if (price != proposed.end() && price->is_number()) fields.price = hundredthsText(price->get<qint64>());
    const auto tax = proposed.find("taxBps");
    const auto configured = proposed.find("taxConfigured");
    // Only an explicit false counts as unset; with the flag missing, a stored tax is still shown.
    // When unset, the stored number is ignored and the field opens blank.
    const bool unset = configured != proposed.end() && configured->is_boolean() && !configured->get<bool>();
    if (tax != proposed.end() && tax->is_number() && !unset) fields.tax = hundredthsText(tax->get<qint64>());
    const QString unit = textAt(proposed, "unit");
    // A Tally unit outside the three is not offered: the user picks the selling unit.
    if (importSellingUnits().contains(unit)) fields.unit = unit;
    return fields;
}

// Works in two passes. Missing entries are gathered together, one message per field; only when
// there are none are the numbers parsed, and there the first failure ends the check with a single
// general message.
ImportRowCheck checkImportRow(const ImportRowFields& fields)
{
    ImportRowCheck check;
    const auto require = [&check](const QString& key, const QString& text) {
        if (text.trimmed().isEmpty()) check.fieldErrors.insert(key, QString::fromLatin1(kRequired));
    };
    require(QStringLiteral("name"), fields.name);
    require(QStringLiteral("sku"), fields.sku);
    require(QStringLiteral("category"), fields.category);
    require(QStringLiteral("price"), fields.price);
    require(QStringLiteral("minQty"), fields.minQty);
    // The unit is tested against the offered list here too, so a value from elsewhere cannot reach
    // the record.
    if (!fields.unit || !importSellingUnits().contains(*fields.unit))
        check.fieldErrors.insert(QStringLiteral("unit"), QString::fromLatin1(kChooseUnit));
    if (!check.fieldErrors.isEmpty()) return check;

    try {
        const qint64 price = parseHundredths(fields.price);
        std::optional<qint64> tax;
        // A blank tax leaves taxBps out of the record altogether, which is not the same as typing
        // 0, which writes a tax of 0.
        if (!fields.tax.trimmed().isEmpty()) tax = parseHundredths(fields.tax);
        bool whole = false;
        // toLongLong() refuses "2.5" as well as numbers too large for 64 bits; both end in the
        // whole-number message.
        const qint64 quantity = fields.minQty.trimmed().toLongLong(&whole);
        if (!whole) throw FormatError(kWholeQuantity);
        // A price of "12.50" is 1250 here and passes; a quantity of "0" is a whole number but
        // falls below the lowest quantity and fails.
        const bool inRange = price >= kLowestPrice && price <= kHighestPrice && (!tax || *tax <= kHighestTax)
                             && quantity >= kLowestQuantity && quantity <= kHighestQuantity;
        if (!inRange) throw FormatError(kOutOfRange);
        Json answer = Json::object();
        answer["name"] = us(fields.name.trimmed());
        answer["sku"] = us(fields.sku.trimmed());
        answer["category"] = us(fields.category.trimmed());
        answer["pricePaise"] = price;
        if (tax) answer["taxBps"] = *tax;
        answer["minQty"] = quantity;
        answer["unit"] = us(*fields.unit);
        // Set last, so any throw above leaves the answer empty, which save() takes as the sign to
        // stay open.
        check.answer = std::move(answer);
    } catch (const std::exception& failure) {
        check.error = failureText(failure);
    }
    return check;
}

ImportRowEditor::ImportRowEditor(const Json& row, QWidget* parent)
    : DialogFrame(QStringLiteral("Review article"), QString(), nullptr, nullptr, parent)
{
    setObjectName(QStringLiteral("import-row-editor"));
    setPreferredWidth(kWidth);
    const ImportRowFields start = importRowFields(row);
    const Json& source = objectAt(row, "source");

    auto* content = new QWidget();
    auto* layout = column(content, Space::m);
    auto* about = caption(QStringLiteral("Tally unit: ") + textAt(source, "sourceUnit") + QStringLiteral(" · Rate: ")
                              + textAt(source, "sourceRate")
                              + QStringLiteral("\nConfirm the selling unit and its price; no quantity conversion is performed."),
                          content);
    about->setWordWrap(true);
    about->setObjectName(QStringLiteral("import-row-editor-about"));
    layout->addWidget(about);

    const QHash<QString, QString> texts{{QStringLiteral("name"), start.name},   {QStringLiteral("sku"), start.sku},
                                        {QStringLiteral("category"), start.category}, {QStringLiteral("price"), start.price},
                                        {QStringLiteral("tax"), start.tax},     {QStringLiteral("minQty"), start.minQty}};
    for (const auto& [key, label] : fieldLabels()) {
        InputField* field = input(label, {}, content);
        field->setObjectName(QStringLiteral("import-row-") + key);
        field->setText(texts.value(key));
        layout->addWidget(field);
        m_fields.insert(key, field);
    }
    m_unitValue = start.unit;
    // The callback uses m_unitError, which is created only further down, so it must not run before
    // the constructor has got that far.
    m_unit = dropdown(QStringLiteral("Selling unit"), start.unit, importSellingUnits(),
                      [this](const QString& unit) {
                          m_unitValue = unit;
                          m_unitError->hide();
                      },
                      content);
    m_unit->setObjectName(QStringLiteral("import-row-unit"));
    layout->addWidget(m_unit);
    m_unitError = caption(QString(), content);
    m_unitError->setObjectName(QStringLiteral("import-row-unit-error"));
    styleLabel(m_unitError, tone(Palette::danger), nabruFont(TextSize::small, Weight::semibold), 1.3);
    m_unitError->hide();
    layout->addWidget(m_unitError);
    m_error = caption(QString(), content);
    m_error->setObjectName(QStringLiteral("import-row-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.4);
    m_error->hide();
    layout->addWidget(m_error);
    bodyArea()->widget()->layout()->addWidget(content);

    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel"), actions));
    cancel->setObjectName(QStringLiteral("import-row-cancel"));
    QPushButton* use = actions->add(filledButton(QStringLiteral("Use these details"), actions));
    use->setObjectName(QStringLiteral("import-row-use"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(use, &QPushButton::clicked, this, &ImportRowEditor::save);
    setActions(actions);
}

void ImportRowEditor::save()
{
    ImportRowFields fields;
    fields.name = m_fields.value(QStringLiteral("name"))->text();
    fields.sku = m_fields.value(QStringLiteral("sku"))->text();
    fields.category = m_fields.value(QStringLiteral("category"))->text();
    fields.price = m_fields.value(QStringLiteral("price"))->text();
    fields.tax = m_fields.value(QStringLiteral("tax"))->text();
    fields.minQty = m_fields.value(QStringLiteral("minQty"))->text();
    fields.unit = m_unitValue;
    const ImportRowCheck check = checkImportRow(fields);
    // value() gives an empty string for a key without an error, so this loop also wipes messages
    // left by an earlier attempt.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) it.value()->setErrorText(check.fieldErrors.value(it.key()));
    m_unitError->setText(check.fieldErrors.value(QStringLiteral("unit")));
    m_unitError->setVisible(check.fieldErrors.contains(QStringLiteral("unit")));
    m_error->setText(check.error);
    m_error->setVisible(!check.error.isEmpty());
    if (!check.answer) return;
    // Stored before accept(), because accept() emits accepted() at once and the handler in ask()
    // reads answer() from there.
    m_answer = check.answer;
    accept();
}

// The row is taken by value, so the coroutine keeps its own copy across the wait.
QCoro::Task<std::optional<Json>> ImportRowEditor::ask(QWidget* parent, Json row)
{
    const QPointer<ImportRowEditor> editor = new ImportRowEditor(row, parent ? parent->window() : nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
    // The answer is read before the editor deletes itself.
    std::optional<Json> answer;
    connect(editor, &QDialog::accepted, editor, [&answer, editor] { answer = editor->answer(); });
    // Once this resumes the editor may be gone, so the code after it uses only the local answer.
    co_await dialogFinished(editor);
    co_return answer;
}
