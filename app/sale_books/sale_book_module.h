#pragma once

#include "api/json.h"
#include "kit/section_registry.h"
#include "sale_books/composer/sale_book_composer.h"

#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <optional>

class Dropdown;
class FieldFrame;
class KitPager;
class NabruLoading;
class NabruProgress;
class Panel;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SaleBookModuleState;

// The "Sale book" section's page: the Tally books with the company, the filters, the vouchers
// with their Tally state and actions, and the pager; the composer takes its place while a voucher
// is written or edited.
class SaleBookModule : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNarrowFrom = 760;

    explicit SaleBookModule(const SectionContext& context, QWidget* parent = nullptr);
    ~SaleBookModule() override;

    [[nodiscard]] SaleBookModuleState& state() const { return *m_state; }
    // Opens the composer for a new voucher (no id) or for the voucher with that id.
    QCoro::Task<void> openComposer(std::optional<QString> voucherId = std::nullopt);
    [[nodiscard]] SaleBookComposer* composer() const { return m_composer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void drawHeader(bool narrow);
    void drawFilters(bool narrow);
    void drawRows();
    void placeSpinner();
    void closeComposer(bool saved);
    QCoro::Task<void> confirmDelete(Json item);
    [[nodiscard]] bool narrow() const;

    SectionContext m_context;
    SaleBookModuleState* m_state;
    QScrollArea* m_scroll;
    QBoxLayout* m_head;
    QVBoxLayout* m_titles;
    QLabel* m_title = nullptr;
    qreal m_titleSize = 0;
    QPushButton* m_refreshBooks;
    NabruLoading* m_spinner;
    QPushButton* m_newEntry;
    QWidget* m_headerButtons;
    QVBoxLayout* m_booksHolder;
    QWidget* m_filterBar;
    FieldFrame* m_search;
    QLineEdit* m_searchEdit;
    Dropdown* m_book;
    Dropdown* m_mode;
    Dropdown* m_status;
    QPushButton* m_clearFilters;
    NabruProgress* m_progress;
    QLabel* m_error;
    QVBoxLayout* m_rows;
    KitPager* m_pager;
    QPointer<SaleBookComposer> m_composer;
    bool m_opening = false;
    bool m_narrowDrawn = false;
};
