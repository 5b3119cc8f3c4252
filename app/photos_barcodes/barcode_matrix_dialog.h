#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"
#include "photos_barcodes/barcode_matrix_state.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class InputField;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SalesApi;
class WrapRow;

// The editor of one article's barcodes: base code, split mode, the sizes and colours of the
// matrix, the rows, the codes from Tally, the sticker sheet and the save.
class ArticleBarcodeMatrixDialog : public GuardedDialog
{
    Q_OBJECT

public:
    ArticleBarcodeMatrixDialog(SalesApi& api, Json article, QWidget* window);

    [[nodiscard]] ArticleBarcodeMatrixDialogState& state() { return *m_state; }
    // The article as saved, once the save went through.
    [[nodiscard]] const std::optional<Json>& savedArticle() const { return m_result; }
    [[nodiscard]] InputField* baseField() const { return m_base; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }
    [[nodiscard]] QPushButton* exportButton() const { return m_export; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }

    QCoro::Task<void> saveBarcodes();
    QCoro::Task<void> exportStickers();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    QWidget* tallyBox();
    QWidget* baseLine();
    QWidget* sizesPanel();
    void redraw();
    void rebuildRows();
    void rebuildChips();
    QWidget* rowCard(const BarcodeRowControllers& row);

    ArticleBarcodeMatrixDialogState* m_state;
    std::optional<Json> m_result;
    InputField* m_base = nullptr;
    QPushButton* m_autoGen = nullptr;
    std::vector<QPushButton*> m_modeChips;
    QPushButton* m_boxTagChip = nullptr;
    QWidget* m_chipArea = nullptr;
    WrapRow* m_chips = nullptr;
    QString m_chipsShown;
    InputField* m_sizeInput = nullptr;
    InputField* m_colourInput = nullptr;
    QLabel* m_rowsHeading = nullptr;
    QWidget* m_rowsArea = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QWidget* m_emptyRows = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Opens the article's barcode editor; a tap outside does not close it. Completes with the article
// as saved (after the workspace-changed notice and "Saved <n> variant barcodes."), or none when
// it was closed without saving.
QCoro::Task<std::optional<Json>> showArticleBarcodeMatrixDialog(QWidget* parent, SalesApi& api, Json article);
