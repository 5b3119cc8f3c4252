/*
 * Declares the customer directory widget, which keeps pointers to its controls and reaches its
 * data through a separate state object that callers can also get at. The build functions return
 * sections as widgets, and redrawing is split by area, so chips, facets and rows have functions of
 * their own beside the general redraw.
 */
#pragma once

#include "customers/customer_directory_state.h"

#include <QPixmap>
#include <QWidget>

class ClearScrollArea;
class KeyRowList;
class CustomerSortPicker;
class Dropdown;
class NabruProgress;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The customer directory: header, sort and imports, search, stage or follow-up chips, facet
// filters, the bulk bar, progress and failure lines, the page counter, the rows and paging.
class CustomerDirectoryView : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerDirectoryView(CustomerDirectoryParameters parameters, QWidget* parent = nullptr);
    ~CustomerDirectoryView() override;

    // Dereferences the pointer unchecked, so the state must live for as long as callers can ask
    // the view for it.
    [[nodiscard]] CustomerDirectoryViewState& state() { return *m_state; }
    [[nodiscard]] ClearScrollArea* list() const { return m_list; }

private:
    // Only named here, so the row can change without recompiling the files that include this
    // header.
    class Row;

    QWidget* buildHeader();
    QWidget* buildToolbar();
    QWidget* buildSearch();
    QWidget* buildBulkBar();
    QWidget* buildError();
    QWidget* buildPaging();
    QWidget* sideways(const QString& name, QHBoxLayout*& row);
    void redraw();
    void redrawChips();
    void redrawFacets();
    void redrawRows();
    [[nodiscard]] QPushButton* facetChip(DirectoryFacet facet, QWidget* parent);
    [[nodiscard]] CustomerDirectoryDialogs dialogs();

    // Has no default, unlike the control pointers below, so the constructor must set it before
    // state() is used.
    CustomerDirectoryViewState* m_state;
    QLabel* m_title = nullptr;
    CustomerSortPicker* m_sort = nullptr;
    QPushButton* m_clearFilters = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QWidget* m_chipArea = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QString m_chipsShown;
    QHBoxLayout* m_facetRow = nullptr;
    QWidget* m_facetArea = nullptr;
    QString m_facetsShown;
    Dropdown* m_businessType = nullptr;
    Dropdown* m_addedBy = nullptr;
    QWidget* m_bulkBar = nullptr;
    QPushButton* m_selectPage = nullptr;
    QPushButton* m_clearSelection = nullptr;
    QPushButton* m_bulkEdit = nullptr;
    QPushButton* m_delete = nullptr;
    NabruProgress* m_progress = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_counter = nullptr;
    ClearScrollArea* m_list = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    KeyRowList* m_keys = nullptr;
    QLabel* m_empty = nullptr;
    // Holds plain pointers, so clearing the list does not delete the rows.
    QList<Row*> m_rows;
    quint64 m_rowsVersion = 0;
    bool m_rowsHadRuntime = false;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPixmap m_avatar;
};
