#pragma once

#include "kit/kit_dialog.h"
#include "orders/record_picker/order_record_picker_state.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class FieldFrame;
class KeyRowList;
class NabruProgress;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The record picker: search, a page of rows, paging and, for articles, the add button. Drawn from
// its state; customers are chosen with one tap, articles are picked several at a time.
class RecordPicker : public DialogFrame
{
    Q_OBJECT

public:
    RecordPicker(RecordPickerArgs args, QWidget* window);
    ~RecordPicker() override;

    [[nodiscard]] RecordPickerState& state() { return m_state; }
    // What the dialog answers once accepted.
    [[nodiscard]] std::vector<Json> answer() const;

    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] QToolButton* clearButton() const { return m_clear; }
    [[nodiscard]] QPushButton* previousButton() const { return m_previous; }
    [[nodiscard]] QPushButton* nextButton() const { return m_next; }
    [[nodiscard]] QPushButton* addButton() const { return m_add; }
    [[nodiscard]] KeyRowList* rowKeys() const { return m_keys; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildSearch();
    QWidget* buildPaging();
    QWidget* customerRow(const Json& record);
    QWidget* articleRow(const Json& record);
    void redraw();
    void rebuildRows();
    void syncTicks();
    void fitRows();
    void choose(const Json& record);
    // Enter in the search: the one result is chosen or picked once the search has answered.
    void takeSingleResult();

    RecordPickerState m_state;
    std::vector<Json> m_choice;
    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    NabruProgress* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    KeyRowList* m_keys = nullptr;
    QWidget* m_paging = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_pageText = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_add = nullptr;
    std::optional<quint64> m_builtGeneration;
    bool m_fitting = false;
    bool m_singleWanted = false;
};

// The picker's named choices: `pickWorkspaceRecords(page, api, false, {.forOrders = true})`.
struct RecordPickOptions
{
    // Article mode: the order lookup with live stock instead of the catalogue.
    bool forOrders = false;
    // Ids the caller holds already.
    QSet<QString> selected;
};

// Opens the picker over the context's window and completes with the chosen records: the one
// customer tapped, or the picked articles in picking order; none when it closed without a choice.
QCoro::Task<std::optional<std::vector<Json>>> pickWorkspaceRecords(QWidget* context, SalesApi* api, bool customers,
                                                                   RecordPickOptions options = {});
