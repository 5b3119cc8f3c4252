#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class InputField;
class QLabel;
class QPushButton;
class SalesApi;

// What the enquiry dialog holds apart from its widgets: the pasted text, busy and the failure.
class EnquiryDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/assistant/enquiry";

    explicit EnquiryDialogState(SalesApi& api, QObject* parent = nullptr);

    QString text;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    // Something was pasted that an outside click would lose.
    [[nodiscard]] bool changed() const { return !text.trimmed().isEmpty(); }

    // Sends the trimmed text; the draft the service prepared, or nothing (blank text, a failure,
    // or a second press while one runs).
    QCoro::Task<std::optional<Json>> extract();

signals:
    void updated();

private:
    QPointer<SalesApi> m_api;
    bool m_busy = false;
    std::optional<QString> m_failure;
};

// "Turn an enquiry into an opportunity": a pasted customer message to a lead draft. Accepted once
// the draft is there; an outside click or Escape closes it only while nothing is pasted or sent.
class EnquiryDialog : public GuardedDialog
{
    Q_OBJECT

public:
    EnquiryDialog(SalesApi& api, QWidget* window);

    [[nodiscard]] EnquiryDialogState& state() { return *m_state; }
    [[nodiscard]] const std::optional<Json>& draft() const { return m_draft; }
    [[nodiscard]] InputField* enquiryField() const { return m_text; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }
    [[nodiscard]] QPushButton* prepareButton() const { return m_prepare; }

    QCoro::Task<void> extract();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    void refresh();

    EnquiryDialogState* m_state;
    std::optional<Json> m_draft;
    InputField* m_text = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_prepare = nullptr;
};

// Opens the dialog over the window of `parent`; the draft, or nothing when it closed without one.
QCoro::Task<std::optional<Json>> openEnquiryDialog(QWidget* parent, SalesApi& api);
