#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class SalesApi;

// One custom field definition as the inputs read it.
struct CustomFieldDefinition
{
    QString key;
    QString label;  // with " *" when required
    QString type;
    QString help;   // empty: no help line
    QString placeholder;
    QStringList options;
};

// The definitions of one record kind from the runtime document, active ones only, by sortOrder
// (missing or not a number counts as 100).
[[nodiscard]] std::vector<CustomFieldDefinition> customFieldDefinitions(const Json& runtime, const QString& target);
// The value map with one key changed: none or an empty text form removes the key.
[[nodiscard]] Json withCustomValue(const Json& values, const QString& key, const std::optional<Json>& value);
// What a number input stores for its text: none when blank, a number when it reads as one,
// else the trimmed text.
[[nodiscard]] std::optional<Json> numberInputValue(const QString& text);

// The block of custom field inputs that record editors embed. It holds no values: every edit
// hands the host a new map, which the host passes back with setValues.
class QuarnCustomFieldsEditor : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString target;
        Json values = Json::object();
        std::function<void(const Json&)> onChanged;
        bool enabled = true;
        bool bulk = false;
        QSet<QString> ticked;
        std::function<void(const QString& key, bool ticked)> onTick;
    };

    QuarnCustomFieldsEditor(SalesApi& api, Options options, QWidget* parent = nullptr);

    void setValues(const Json& values);
    void setInputsEnabled(bool enabled);
    void setTicked(const QSet<QString>& ticked);

    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] const std::vector<CustomFieldDefinition>& definitions() const { return m_definitions; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void loadingEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    void rebuild();
    [[nodiscard]] QWidget* inputFor(const CustomFieldDefinition& definition, bool takesChanges);
    void store(const QString& key, const std::optional<Json>& value);

    QPointer<SalesApi> m_api;
    Options m_options;
    std::vector<CustomFieldDefinition> m_definitions;
    QVBoxLayout* m_layout;
    bool m_loadStarted = false;
    bool m_loaded = false;
};
