#pragma once

#include "api/json.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CatalogueRecipients;
class CatalogueRecipientPickerState;
class Dropdown;
class NabruProgress;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SalesApi;
enum class RecipientFilter;

// Chosen customers by customer id text, in the order chosen; owned by the share dialog.
using ChosenCustomers = std::vector<std::pair<QString, Json>>;

// The customer chooser of the share dialog's first stage: searchable, filterable, paged. It edits
// the dialog's chosen customers in place and calls onChanged after every change.
class CatalogueRecipientPicker : public QWidget
{
public:
    CatalogueRecipientPicker(SalesApi* api, ChosenCustomers& selected, std::function<void()> onChanged,
                             bool allowMultiple, QWidget* parent = nullptr);
    ~CatalogueRecipientPicker() override;

    [[nodiscard]] CatalogueRecipientPickerState& state() const { return *m_state; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] QScrollArea* list() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;

    QWidget* buildSearch();
    QWidget* buildFilters();
    // The filter buttons as high as the drop-down's outline.
    void fitFilterRow();
    QWidget* buildSummary();
    QWidget* buildError();
    QPushButton* filterButton(RecipientFilter which);
    QCoro::Task<void> chooseFilter(RecipientFilter which);
    void redraw();
    void redrawFilters();
    void redrawChips();
    void redrawRows();

    CatalogueRecipientPickerState* m_state;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QHash<int, QPushButton*> m_filterButtons;
    Dropdown* m_businessType = nullptr;
    QPushButton* m_clearFilters = nullptr;
    QLabel* m_oneAtATime = nullptr;
    QWidget* m_chipsHolder = nullptr;
    QWidget* m_chips = nullptr;
    QString m_chipsShown;
    QPushButton* m_selectedOnly = nullptr;
    QPushButton* m_clearSelected = nullptr;
    QLabel* m_total = nullptr;
    NabruProgress* m_progress = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_loadMore = nullptr;
    QHash<QString, Row*> m_rowCache;
    QStringList m_rowOrder;
};

// The row of chips naming the chosen recipients, with each row's progress when recipients are
// given and itemCount is above 0.
QWidget* catalogueRecipientChips(const std::vector<Json>& entries, const std::optional<QString>& activeId,
                                 std::function<void(const Json&)> onOpen, std::function<void(const QString&)> onRemove,
                                 const CatalogueRecipients* recipients, int itemCount, QWidget* parent);
// A chip's label: company, number and, with items, the successful count of them.
[[nodiscard]] QString catalogueRecipientChipText(const Json& entry, int successful, int itemCount);
