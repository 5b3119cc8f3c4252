#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class DialogOutcomeLines;
class InputField;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// Records a physical count of one article in two steps: the service reviews it, the user
// approves, and the adjustment is queued for the next catalogue sync.
class QuantityAdjustmentDialog : public DialogFrame
{
    Q_OBJECT

public:
    QuantityAdjustmentDialog(SalesApi& api, Json article, QWidget* window);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] const std::optional<Json>& review() const { return m_review; }
    [[nodiscard]] InputField* quantityEditor() const { return m_quantity; }
    [[nodiscard]] InputField* godownEditor() const { return m_godown; }
    [[nodiscard]] InputField* reasonEditor() const { return m_reason; }
    [[nodiscard]] QCheckBox* approvalBox() const { return m_approval; }
    [[nodiscard]] QPushButton* runButton() const { return m_run; }
    [[nodiscard]] QPushButton* closeAction() const { return m_closeAction; }
    [[nodiscard]] DialogOutcomeLines* outcome() const { return m_outcome; }

    // Asks for the review, or confirms the one shown.
    QCoro::Task<void> run();

public slots:
    void reject() override;

private:
    [[nodiscard]] QWidget* inputStage();
    [[nodiscard]] QWidget* reviewStage();
    [[nodiscard]] QWidget* doneStage();
    void showStage();
    void refresh();

    QPointer<SalesApi> m_api;
    const Json m_article;
    QString m_today;
    bool m_busy = false;
    bool m_approved = false;
    bool m_done = false;
    std::optional<Json> m_review;
    std::optional<QString> m_error;

    QVBoxLayout* m_stageHolder = nullptr;
    QWidget* m_stage = nullptr;
    InputField* m_quantity = nullptr;
    InputField* m_godown = nullptr;
    InputField* m_reason = nullptr;
    QLabel* m_reasonCount = nullptr;
    QCheckBox* m_approval = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_closeAction = nullptr;
    DialogOutcomeLines* m_outcome = nullptr;
};

// Opens the count dialog over the host's window; finishes when it closes.
QCoro::Task<void> countArticleStock(QWidget* host, SalesApi& api, Json article);
