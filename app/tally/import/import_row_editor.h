#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class Dropdown;
class InputField;
class QLabel;
class QWidget;

// The six texts and the unit of the row editor, as it opens on a proposed row.
struct ImportRowFields
{
    QString name;
    QString sku;
    QString category;
    QString minQty;
    QString price;
    QString tax;
    std::optional<QString> unit;
};

// What "Use these details" makes of the fields: the override record, or the messages to show.
struct ImportRowCheck
{
    std::optional<Json> answer;
    // Field key ("name", "sku", "category", "price", "minQty", "unit") to its message.
    QHash<QString, QString> fieldErrors;
    QString error;
};

[[nodiscard]] ImportRowFields importRowFields(const Json& row);
[[nodiscard]] ImportRowCheck checkImportRow(const ImportRowFields& fields);
[[nodiscard]] const QStringList& importSellingUnits();

// The small dialog that corrects one proposed article of a Tally batch before it is approved.
// Its result is the override record, or nothing when cancelled; it never calls the service.
class ImportRowEditor : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 480;

    ImportRowEditor(const Json& row, QWidget* parent);

    // Shows the editor over `parent` and answers once it has closed.
    static QCoro::Task<std::optional<Json>> ask(QWidget* parent, Json row);

    [[nodiscard]] InputField* field(const QString& key) const { return m_fields.value(key); }
    [[nodiscard]] Dropdown* unitChoice() const { return m_unit; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QLabel* unitError() const { return m_unitError; }
    [[nodiscard]] const std::optional<Json>& answer() const { return m_answer; }
    void save();

private:
    QHash<QString, InputField*> m_fields;
    Dropdown* m_unit = nullptr;
    std::optional<QString> m_unitValue;
    QLabel* m_unitError = nullptr;
    QLabel* m_error = nullptr;
    std::optional<Json> m_answer;
};
