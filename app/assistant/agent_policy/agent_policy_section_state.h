#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class SalesApi;

// One choice of the policy: the stored value and the label shown.
struct AgentChoice
{
    const char* value;
    const char* label;
};

// One example of the decision preview: the label shown and the scenario sent.
struct AgentExample
{
    const char* label;
    const char* scenario;
};

// The sales agent policy section without a widget: the saved policy and the working copy, the
// two discount fields' texts, the chosen example and its last decision, the error line, the busy
// flag and the edited flag, with load, adoption, editing, save and preview. Answers that arrive
// after it is gone are dropped.
class AgentPolicySectionState : public QObject
{
    Q_OBJECT

public:
    using SavedOperation = std::function<QCoro::Task<void>()>;

    // The three editable choices, in the order the form shows them.
    [[nodiscard]] static const std::vector<AgentChoice>& choicesOf(const std::string& key);
    [[nodiscard]] static const std::vector<AgentExample>& examples();
    // The text shown for a decision's outcome; "Decision unavailable" for any other.
    [[nodiscard]] static QString outcomeText(const Json& decision);

    AgentPolicySectionState(SalesApi& api, bool editable, SavedOperation saved, QObject* parent = nullptr);

    [[nodiscard]] bool editable() const { return m_editable; }
    [[nodiscard]] bool adopted() const { return m_saved.has_value(); }
    [[nodiscard]] const std::optional<Json>& saved() const { return m_saved; }
    [[nodiscard]] const Json& working() const { return m_working; }
    [[nodiscard]] const QString& discountText() const { return m_discountText; }
    [[nodiscard]] const QString& requestedText() const { return m_requestedText; }
    [[nodiscard]] int example() const { return m_example; }
    [[nodiscard]] bool discountExample() const;
    [[nodiscard]] const std::optional<Json>& decision() const { return m_decision; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool edited() const { return m_edited; }
    [[nodiscard]] int generation() const { return m_generation; }

    // The label of the working copy's choice under `key`; empty when it holds none of them.
    [[nodiscard]] QString choiceLabel(const std::string& key) const;
    // A switch's key is on only when it holds true.
    [[nodiscard]] bool switchedOn(const std::string& key) const;
    [[nodiscard]] bool canEdit() const { return m_editable && !m_busy && adopted(); }
    [[nodiscard]] bool canSave() const { return canEdit() && m_edited; }
    [[nodiscard]] bool canPreview() const { return !m_busy && !m_edited && adopted(); }

    QCoro::Task<void> load();
    // Takes a policy document; throws FormatError with "The sales agent policy could not be read."
    // and changes nothing when it is not one.
    void adopt(const Json& document);
    // Sets one key of the working copy (editable and not busy only).
    void change(const std::string& key, Json value);
    // Sets a choice by its label.
    void choose(const std::string& key, const QString& label);
    void setDiscountText(const QString& text);
    void discard();
    QCoro::Task<void> save();
    void chooseExample(int index);
    void setRequestedText(const QString& text);
    QCoro::Task<void> preview();

signals:
    void changed();
    void notice(const QString& text);

private:
    void begin();
    void end();
    void edit();

    QPointer<SalesApi> m_api;
    bool m_editable;
    SavedOperation m_savedOperation;
    std::optional<Json> m_saved;
    Json m_working = Json::object();
    QString m_discountText;
    QString m_requestedText = QStringLiteral("5");
    int m_example = 0;
    std::optional<Json> m_decision;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_edited = false;
    int m_generation = 0;
};
