#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class InputField;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;
class WrapRow;

// What the new-article editor hands to its barcode section. The fields, the split mode and the
// rows stay the editor's: the section reads them when it rebuilds and reports what changed.
struct BarcodeBuilderInputs
{
    SalesApi* api = nullptr;
    InputField* base = nullptr;     // shown in the section's base line; see barcodeBaseField
    InputField* sizes = nullptr;
    InputField* colours = nullptr;
    InputField* pieces = nullptr;   // pieces per box
    InputField* set = nullptr;      // set size
    std::function<QString()> splitMode;
    std::function<void(const QString& key)> onModeChanged;
    std::function<Json()> rows;
    std::function<void(const Json& rows)> onRowsChanged;
};

// The editor's base field as the section shows it: "Base barcode identifier", "Scan, type or
// Auto-Gen".
[[nodiscard]] InputField* barcodeBaseField(QWidget* parent = nullptr);

// The section's logic: rebuilds the editor's rows from its fields, fetches a fresh base and works
// out the set size. Lives as long as its section.
class BarcodeMatrixBuilderSectionState : public QObject
{
    Q_OBJECT

public:
    explicit BarcodeMatrixBuilderSectionState(BarcodeBuilderInputs inputs, QObject* parent = nullptr);

    [[nodiscard]] const BarcodeBuilderInputs& inputs() const { return m_inputs; }
    [[nodiscard]] QString splitMode() const;
    [[nodiscard]] Json rows() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    // The set size the set button offers (sizes × pieces per box rounded), none when it is not
    // offered: fewer than two sizes, or no whole piece per box.
    [[nodiscard]] std::optional<double> offeredSetSize() const;

    void rebuildPreview();
    // Reports the mode, then rebuilds once the editor has taken it over.
    void pickSplitMode(const QString& key);
    QCoro::Task<void> autoGenerateBase();
    void autoCalcSet();

signals:
    void changed();

private:
    void write(InputField* field, const QString& text);
    void setRows(const Json& rows);

    BarcodeBuilderInputs m_inputs;
    QPointer<SalesApi> m_api;
    bool m_busy = false;
    bool m_writing = false;
    std::optional<QString> m_error;
};

// The optional barcode part of the new-article form: base line with Auto-Gen, split mode chips and
// a short preview of the rows.
class BarcodeMatrixBuilderSection : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeMatrixBuilderSection(BarcodeBuilderInputs inputs, QWidget* parent = nullptr);
    // Hands the base field back to the widget that held it before, when that is still there.
    ~BarcodeMatrixBuilderSection() override;

    [[nodiscard]] BarcodeMatrixBuilderSectionState& state() { return *m_state; }

private:
    void redraw();

    BarcodeMatrixBuilderSectionState* m_state;
    QPointer<QWidget> m_base;  // the editor's base field
    QPointer<QWidget> m_baseHome;
    QPushButton* m_setButton;
    QPushButton* m_autoGen;
    QLabel* m_error;
    std::vector<QPushButton*> m_modeChips;
    QWidget* m_preview;
    QLabel* m_previewHeading;
    QWidget* m_previewTags;
    WrapRow* m_tagRow;
    QLabel* m_more;
};
