#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class Dropdown;
class DateField;
class InputField;
class KitSegments;
class NabruProgress;
class Panel;
class QCheckBox;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SaleBookComposerState;

// The editor of one sale book voucher: a new one, or `existing` loaded for editing. Its owner
// shows it in place and removes it after `saved` or `closeRequested`.
class SaleBookComposer : public QWidget
{
    Q_OBJECT

public:
    SaleBookComposer(SectionContext context, std::optional<Json> existing, QWidget* parent = nullptr);
    ~SaleBookComposer() override;

    [[nodiscard]] SaleBookComposerState& state() const { return *m_state; }
    // Below 760 wide the title shrinks and the book and scan rows stack.
    [[nodiscard]] bool narrow() const { return m_narrow; }

signals:
    // The voucher was saved (the workspace-changed word has gone out).
    void saved();
    // The user left without saving.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSetupPanel();
    QWidget* buildPartyPanel();
    QWidget* buildItemsPanel();
    QWidget* buildTermsPanel();
    void redraw();
    void redrawOpenOrders();
    void redrawResults();
    void redrawLines();
    void applyWidth();

    SectionContext m_context;
    SaleBookComposerState* m_state;
    bool m_narrow = false;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_save = nullptr;
    NabruProgress* m_loadingBar = nullptr;
    Panel* m_errorPanel = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_setupCaption = nullptr;
    QPushButton* m_customBook = nullptr;
    QPushButton* m_refreshBooks = nullptr;
    QBoxLayout* m_bookRow = nullptr;
    Dropdown* m_book = nullptr;
    Dropdown* m_class = nullptr;
    Dropdown* m_ledger = nullptr;
    Dropdown* m_godown = nullptr;
    InputField* m_number = nullptr;
    DateField* m_date = nullptr;
    QCheckBox* m_sync = nullptr;
    QLabel* m_syncCaption = nullptr;
    QLabel* m_partyCaption = nullptr;
    QPushButton* m_choose = nullptr;
    NabruProgress* m_partyBar = nullptr;
    QWidget* m_partyFailure = nullptr;
    QLabel* m_partyFailureText = nullptr;
    Panel* m_ordersBox = nullptr;
    QVBoxLayout* m_ordersContent = nullptr;
    KitSegments* m_mode = nullptr;
    QBoxLayout* m_scanRow = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLineEdit* m_search = nullptr;
    NabruProgress* m_searchBar = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultsContent = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesContent = nullptr;
    QString m_linesKey;
    InputField* m_reference = nullptr;
    InputField* m_transport = nullptr;
    InputField* m_agent = nullptr;
    InputField* m_paymentTerms = nullptr;
    InputField* m_discount = nullptr;
    InputField* m_gstin = nullptr;
    InputField* m_address = nullptr;
    InputField* m_notes = nullptr;
    QCheckBox* m_remainder = nullptr;
    QLabel* m_summary = nullptr;
};

// The composer for a new voucher in a dialog over `page` that a click outside does not close:
// true when a voucher was saved, false otherwise (at once when the page is gone).
QCoro::Task<bool> openSaleBookForm(SectionContext context, QWidget* page);
