#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"
#include "kit/kit_section_dialogs.h"

#include <QCoro/QCoroTask>

#include <optional>

class DateField;
class Dropdown;
class InputField;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QuoteEditorState;
class SalesApi;

// "Create a quotation": customer, validity, up to 40 article lines, one discount, terms and the
// live totals. Accepted with the saved quotation record; a failed save keeps it open with the
// failure shown inside, and a retry goes out under the same request id.
class QuoteEditor : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 720;

    QuoteEditor(SalesApi& api, QuoteEditorInput input, QWidget* window);

    [[nodiscard]] QuoteEditorState& state() { return *m_state; }
    [[nodiscard]] const std::optional<Json>& saved() const { return m_saved; }
    [[nodiscard]] Dropdown* customerChoice() const { return m_customer; }
    [[nodiscard]] DateField* validUntilField() const { return m_validUntil; }
    [[nodiscard]] QPushButton* searchCustomersButton() const { return m_searchCustomers; }
    [[nodiscard]] QPushButton* addArticleButton() const { return m_addArticle; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }
    [[nodiscard]] InputField* discountField() const { return m_discount; }
    [[nodiscard]] InputField* termsField() const { return m_terms; }
    [[nodiscard]] QWidget* totalsPanel() const { return m_totalsPanel; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    // The line panels, in order ("quote-line" each).
    [[nodiscard]] QList<QWidget*> linePanels() const;

    QCoro::Task<void> save();
    QCoro::Task<void> addArticles();
    QCoro::Task<void> searchCustomers();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    [[nodiscard]] QWidget* buildBody();
    [[nodiscard]] QWidget* linePanel(int position);
    void rebuildLines();
    void refresh();

    SalesApi& m_api;
    QuoteEditorState* m_state;
    std::optional<Json> m_saved;
    Dropdown* m_customer = nullptr;
    DateField* m_validUntil = nullptr;
    QPushButton* m_searchCustomers = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QPushButton* m_addArticle = nullptr;
    InputField* m_discount = nullptr;
    InputField* m_terms = nullptr;
    QWidget* m_totalsPanel = nullptr;
    QVBoxLayout* m_totals = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

// Shows the editor over the parent's window; completes with the saved quotation record, or
// none when it was closed without one.
QCoro::Task<std::optional<Json>> openQuoteEditor(QWidget* parent, SalesApi& api, QuoteEditorInput input);
