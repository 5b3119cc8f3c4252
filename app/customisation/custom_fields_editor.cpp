/*
 * Turns the custom field definitions of the runtime document into a column of labelled inputs, and
 * each edit into a new value map for the host. The first show event starts the one load; when it
 * ends, the definitions are kept and the inputs are built from them. Later calls of setValues,
 * setInputsEnabled and setTicked build the inputs anew, but only when they bring something
 * different. An edit goes the other way, from the widget through store into the held map and out
 * through onChanged, without a rebuild. While there are no definitions the block has no inputs and
 * reports a size of zero.
 */
#include "customisation/custom_fields_editor.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr auto kDefaultSortOrder = 100.0;
constexpr int kRowGap = Space::sm;

QString textOf(const Json& value) { return qs(jsonText(value)); }

// A sort order that is not a number counts as the default: one odd definition keeps its place
// among the others instead of emptying the whole block.
double sortOrderOf(const Json& definition)
{
    // A number written as text is not a number here: "sortOrder": "5" sorts at 100, behind a
    // definition with the number 20.
    const auto it = definition.find("sortOrder");
    if (it == definition.end() || !it->is_number()) return kDefaultSortOrder;
    return it->get<double>();
}

CustomFieldDefinition readDefinition(const Json& entry)
{
    CustomFieldDefinition definition;
    definition.key = textOf(entry.value("key", Json()));
    const Json label = entry.value("label", Json());
    definition.label = label.is_null() ? definition.key : textOf(label);
    // Compared as a whole JSON value, so a missing member, null or the text "true" counts as not
    // required.
    if (entry.value("required", Json()) == Json(true)) definition.label += QStringLiteral(" *");

    // "type" wins over "fieldType", which is read only when the first is missing or null. A type
    // that inputFor does not know ends up as a plain text input there.
    Json type = entry.value("type", Json());
    if (type.is_null()) type = entry.value("fieldType", Json());
    definition.type = type.is_null() ? QStringLiteral("text") : textOf(type);

    const Json help = entry.value("helpText", Json());
    // The PDF note stands in only when there is no help text. A helpText that is present, even an
    // empty one, keeps the note away.
    if (!help.is_null()) definition.help = textOf(help);
    else if (entry.value("showInPdf", Json()) == Json(true)) definition.help = QStringLiteral("Shown on quotation PDF");

    definition.placeholder = textOf(entry.value("placeholder", Json()));
    const Json options = entry.value("options", Json());
    if (options.is_array())
        for (const Json& option : options) definition.options << textOf(option);
    return definition;
}

// One row: the input and, when there is one, its help line under it.
QWidget* fieldRow(const QString& help, QWidget* input)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::xxs);
    layout->addWidget(input);
    if (!help.isEmpty()) layout->addWidget(caption(help));
    return column;
}

}  // namespace

std::vector<CustomFieldDefinition> customFieldDefinitions(const Json& runtime, const QString& target)
{
    std::vector<std::pair<double, CustomFieldDefinition>> kept;
    for (const Json& entry : records(runtime, "customFields")) {
        // The match is exact, letter case included, and an entry without a target never matches,
        // because null is not equal to a text.
        if (entry.value("target", Json()) != Json(us(target))) continue;
        // Only an explicit false drops an entry; a missing or null "active" counts as active.
        if (entry.value("active", Json()) == Json(false)) continue;
        kept.emplace_back(sortOrderOf(entry), readDefinition(entry));
    }
    // Stable, so equal orders keep the document's order: entries with 200, no order and 100 come
    // out as the one without, then 100, then 200. The comparison reads the number alone.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CustomFieldDefinition> definitions;
    for (auto& [order, definition] : kept) definitions.push_back(std::move(definition));
    return definitions;
}

Json withCustomValue(const Json& values, const QString& key, const std::optional<Json>& value)
{
    // The caller's map stays as it was. Values that are not an object are replaced by an empty
    // map, so the result is always an object.
    Json copy = values.is_object() ? values : Json::object();
    // The test for no value comes first, since the text form may only be read from a value that is
    // there. Erasing a key that the map lacks does nothing.
    if (!value || jsonText(*value).empty()) copy.erase(us(key));
    else copy[us(key)] = *value;
    return copy;
}

std::optional<Json> numberInputValue(const QString& text)
{
    // Static, so the patterns are built once and not on every keystroke. Whole numbers are tried
    // first: "12" is stored as an integer, "12.0" as a double.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // Takes "12.", ".5" and "1e3" but neither "." nor "1,5", which therefore stay text.
    static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    if (integer.match(trimmed).hasMatch()) {
        // Fails beyond the 64-bit range. The digits then match the second pattern too, so
        // 9223372036854775808 is stored as a double instead of as text.
        const qlonglong whole = trimmed.toLongLong(&ok);
        if (ok) return Json(whole);
    }
    if (real.match(trimmed).hasMatch()) {
        const double number = trimmed.toDouble(&ok);
        if (ok) return Json(number);
    }
    return Json(us(trimmed));
}

QuarnCustomFieldsEditor::QuarnCustomFieldsEditor(SalesApi& api, Options options, QWidget* parent)
    : QWidget(parent), m_api(&api), m_options(std::move(options)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kRowGap);
    // The held values are an object from here on; setValues and withCustomValue keep to that, and
    // inputFor looks its keys up in it.
    if (!m_options.values.is_object()) m_options.values = Json::object();
}

void QuarnCustomFieldsEditor::setValues(const Json& values)
{
    const Json next = values.is_object() ? values : Json::object();
    // After an edit the host hands back the map that store has already put in place. The two are
    // equal, so the call ends here and the input being typed in keeps its focus and cursor.
    if (next == m_options.values) return;
    m_options.values = next;
    rebuild();
}

void QuarnCustomFieldsEditor::setInputsEnabled(bool enabled)
{
    if (enabled == m_options.enabled) return;
    m_options.enabled = enabled;
    rebuild();
}

void QuarnCustomFieldsEditor::setTicked(const QSet<QString>& ticked)
{
    // A tick box does not change this set itself. In bulk mode the input beside it takes changes
    // once the host answers onTick with the new set, which leads to the rebuild below.
    if (ticked == m_options.ticked) return;
    m_options.ticked = ticked;
    rebuild();
}

QSize QuarnCustomFieldsEditor::sizeHint() const
{
    // Holds while the load is running, after it failed and when it found nothing. rebuild calls
    // updateGeometry so that the host's layout asks again.
    return m_definitions.empty() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize QuarnCustomFieldsEditor::minimumSizeHint() const
{
    return m_definitions.empty() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void QuarnCustomFieldsEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set before the load and never reset, so showing the block again does not ask a second time,
    // not even after a failure.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<void> QuarnCustomFieldsEditor::load()
{
    // The block can be destroyed while the request is out. After the wait no member may be touched
    // until this pointer has been tested.
    const QPointer<QuarnCustomFieldsEditor> self(this);
    std::vector<CustomFieldDefinition> definitions;
    // With neither a runtime nor a session cookie nothing is asked, yet the steps after this block
    // still run: the editor counts as loaded, with no definitions.
    if (m_api && (m_api->quarnRuntime() || m_api->sessionCookie())) {
        try {
            const Json runtime = co_await m_api->loadQuarnRuntime();
            if (!self) co_return;
            definitions = customFieldDefinitions(runtime, m_options.target);
        } catch (const std::exception&) {
            // The host works as if no custom fields were defined.
            if (!self) co_return;
            definitions.clear();
        }
    }
    m_definitions = std::move(definitions);
    m_loaded = true;
    rebuild();
    // Sent last, so a listener already finds loaded() true and the inputs built. It follows a
    // failed load as well.
    emit loadingEnded();
}

void QuarnCustomFieldsEditor::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Deleted later and not at once, because a rebuild can run inside a signal of one of these
        // widgets: a tick calls onTick, and the host may call setTicked from there.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (!m_loaded || m_definitions.empty()) {
        updateGeometry();
        return;
    }
    auto* heading = new QLabel(QStringLiteral("Quarn custom fields"));
    heading->setFont(nabruFont(TextSize::body, Weight::bold));
    setTextColor(heading, tone(Palette::primary));
    heading->setObjectName(QStringLiteral("custom-fields-heading"));
    m_layout->addWidget(heading);

    for (const CustomFieldDefinition& definition : m_definitions) {
        const bool ticked = m_options.ticked.contains(definition.key);
        // In bulk mode an input needs its tick as well: with "a" ticked and "b" not, both are
        // shown but only "a" can be edited.
        const bool takesChanges = m_options.enabled && (!m_options.bulk || ticked);
        QWidget* input = inputFor(definition, takesChanges);
        if (!m_options.bulk) {
            m_layout->addWidget(input);
            continue;
        }
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("tick:") + definition.key);
        tick->setChecked(ticked);
        tick->setEnabled(m_options.enabled);
        // Connected after setChecked, so building the row does not report a tick to the host. The
        // key is copied because the definitions may be replaced while the box lives.
        connect(tick, &QCheckBox::toggled, this, [this, key = definition.key](bool on) {
            if (m_options.onTick) m_options.onTick(key, on);
        });
        layout->addWidget(tick, 0, Qt::AlignVCenter);
        layout->addWidget(input, 1);
        m_layout->addWidget(row);
    }
    updateGeometry();
}

QWidget* QuarnCustomFieldsEditor::inputFor(const CustomFieldDefinition& definition, bool takesChanges)
{
    const Json stored = m_options.values.value(us(definition.key), Json());
    const QString key = definition.key;
    const QString& type = definition.type;
    QWidget* shown = nullptr;

    if (type == QLatin1String("checkbox") || type == QLatin1String("boolean")) {
        auto* box = new QCheckBox(definition.label);
        // Filled before the signal is connected, so showing a stored value is not taken for an
        // edit. The other inputs keep the same order.
        box->setChecked(stored == Json(true));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { store(key, Json(on)); });
        box->setEnabled(takesChanges);
        shown = fieldRow(definition.help, box);
    } else if (type == QLatin1String("dropdown")) {
        const QString current = textOf(stored);
        std::optional<QString> value;
        // A stored value that is no longer among the options is shown as no choice. It stays in
        // the map until the user picks something else.
        if (!stored.is_null() && definition.options.contains(current)) value = current;
        auto* choice = dropdown(definition.label, value, definition.options,
                                [this, key](const QString& text) { store(key, Json(us(text))); });
        choice->setEnabled(takesChanges);
        shown = fieldRow(definition.help, choice);
    } else if (type == QLatin1String("date")) {
        std::optional<QString> value;
        if (const QString text = textOf(stored); !text.isEmpty()) value = text;
        DateFieldOptions options;
        options.placeholder = QStringLiteral("Not set");
        auto* date = new DateField(
            definition.label, value,
            [this, key, takesChanges](const std::optional<QString>& chosen) {
                // Whatever the field reports while the row takes no changes is dropped. The flag
                // is a copy, which stays right because a change of enabled or ticked builds new
                // inputs.
                if (!takesChanges) return;
                // A cleared date arrives as no value, and withCustomValue then removes the key.
                store(key, chosen ? std::optional<Json>(Json(us(*chosen))) : std::nullopt);
            },
            options);
        date->setEnabled(takesChanges);
        shown = fieldRow(definition.help, date);
    } else {
        const bool number = type == QLatin1String("number") || type == QLatin1String("currency");
        InputOptions options;
        options.hint = definition.placeholder;
        auto* field = input(definition.label, options);
        field->setText(textOf(stored));
        // The hint only shapes an on-screen keyboard and refuses nothing that is typed;
        // numberInputValue settles what the text becomes.
        if (number) field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setEnabled(takesChanges);
        connect(field, &InputField::textChanged, this, [this, key, number](const QString& text) {
            // "12" is stored as a number, "12a" as text, and a blank input removes the key.
            if (number) store(key, numberInputValue(text));
            else store(key, text.isEmpty() ? std::nullopt : std::optional<Json>(Json(us(text))));
        });
        shown = fieldRow(definition.help, field);
    }
    shown->setObjectName(QStringLiteral("field:") + key);
    return shown;
}

void QuarnCustomFieldsEditor::store(const QString& key, const std::optional<Json>& value)
{
    // The widgets already show the edit; the host passes the new map back without a rebuild.
    m_options.values = withCustomValue(m_options.values, key, value);
    if (m_options.onChanged) m_options.onChanged(m_options.values);
}
