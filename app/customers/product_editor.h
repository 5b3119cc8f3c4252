#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <optional>

class BarcodeMatrixBuilderSection;
class Dropdown;
class InputField;
class QLabel;
class QPushButton;
class QuarnCustomFieldsEditor;
class SalesApi;

// Keys of the quick article form's text fields, in the order they are shown.
namespace ProductField {
inline constexpr auto name = "name";
inline constexpr auto sku = "sku";
inline constexpr auto category = "category";
inline constexpr auto fabric = "fabric";
inline constexpr auto sizes = "sizes";
inline constexpr auto colors = "colors";
inline constexpr auto packingQuantity = "packingQuantity";
inline constexpr auto description = "description";
inline constexpr auto setOf = "setOf";
inline constexpr auto price = "price";
inline constexpr auto min = "min";
inline constexpr auto tax = "tax";
}  // namespace ProductField

// Everything the quick article form holds apart from its widgets.
struct ProductForm
{
    QHash<QString, QString> texts;  // by ProductField key; tax starts "0", min "1"
    QString unit = QStringLiteral("piece");
    QString base;                    // the base barcode text
    QString splitMode = QStringLiteral("box");
    Json rows = Json::array();       // variant barcode rows
    Json customValues = Json::object();

    ProductForm();
    [[nodiscard]] QString text(const char* key) const { return texts.value(QString::fromLatin1(key)); }
    bool operator==(const ProductForm& other) const;
};

[[nodiscard]] const QStringList& sellingUnits();
[[nodiscard]] QString priceLabel(const QString& unit);
[[nodiscard]] QString minimumLabel(const QString& unit);

// The message of every field that fails its rule, by key; empty when the form may be sent.
[[nodiscard]] QHash<QString, QString> productFieldErrors(const ProductForm& form);

// The request body, or the first number that does not read (price, tax, minimum quantity).
struct ProductBody
{
    Json body;
    std::optional<QString> failure;
};
[[nodiscard]] ProductBody productBody(const ProductForm& form, const QString& requestId);

class ProductEditorState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/products";

    explicit ProductEditorState(SalesApi& api, QObject* parent = nullptr);

    ProductForm form;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] bool changed() const { return !(form == ProductForm()); }
    // The id the create goes out with; the same for every retry until one succeeded.
    [[nodiscard]] const QString& requestId() const { return m_requestId; }

    // Builds the body from a form whose fields passed and sends it; true once the article exists.
    QCoro::Task<bool> save();

signals:
    void updated();

private:
    QPointer<SalesApi> m_api;
    QString m_requestId;
    bool m_busy = false;
    std::optional<QString> m_failure;
};

// "Add a catalogue article": a new article with its variant barcodes and custom fields. Accepted
// once it was created; while it saves or holds entered values, only its close button ends it.
class ProductEditor : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 720;

    ProductEditor(SalesApi& api, QWidget* window);

    [[nodiscard]] ProductEditorState& state() { return *m_state; }
    [[nodiscard]] InputField* field(const char* key) const { return m_fields.value(QString::fromLatin1(key)); }
    [[nodiscard]] InputField* baseField() const { return m_base; }
    [[nodiscard]] Dropdown* unitChoice() const { return m_unit; }
    [[nodiscard]] BarcodeMatrixBuilderSection* barcodes() const { return m_barcodes; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_customFields; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }
    [[nodiscard]] QPushButton* addButton() const { return m_add; }

    QCoro::Task<void> save();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    [[nodiscard]] QWidget* buildBody();
    InputField* addField(QWidget* holder, const char* key, const QString& label, int lines = 1,
                         const QString& hint = {});
    void refresh();

    SalesApi& m_api;
    ProductEditorState* m_state;
    QHash<QString, InputField*> m_fields;
    InputField* m_base = nullptr;
    Dropdown* m_unit = nullptr;
    BarcodeMatrixBuilderSection* m_barcodes = nullptr;
    QuarnCustomFieldsEditor* m_customFields = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_add = nullptr;
};

// Opens the editor over the window of `parent`; true once the article was created.
QCoro::Task<bool> openProductEditor(QWidget* parent, SalesApi& api);
