#pragma once

#include "api/json.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class SalesApi;

// The text fields of the draft page.
enum class DraftField { summary, company, contact, phone, city, interest, loss };

// How one field is drawn and tested.
struct DraftFieldRule
{
    QString label;
    int lines = 1;
    int maxLength = 200;
    bool required = false;
};

// What the draft page opens; the screen gives the real ones, tests their own.
struct CallDraftDialogs
{
    // The customer directory as a chooser, already searching for `phone`: the opened customer,
    // none when the user went back.
    std::function<QCoro::Task<std::optional<Json>>(QString phone)> chooseCustomer;
    // "Find matching articles" holding `terms`: the typed text, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString terms)> askTerms;
    std::function<QCoro::Task<void>(CatalogueShareSetup setup)> share;
    std::function<void(const QString& text)> message;
};

// The draft page's state: the fields, the stage, the follow-up, the chosen customer, the shown
// article groups and the ticked articles; approval, search and sharing.
class CallDraftViewState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFollowUpDays = 1095;

    CallDraftViewState(SalesApi& api, Json review, CallDraftDialogs dialogs, QObject* parent = nullptr);

    [[nodiscard]] static DraftFieldRule rule(DraftField field);
    // The empty stage first, then the six sales stages.
    [[nodiscard]] static const QStringList& stageChoices();
    [[nodiscard]] static QString stageLabel(const QString& stage);
    // The stage that opens preselected for a suggested one: Won, Lost and unknown texts are not.
    [[nodiscard]] static QString preselectedStage(const QString& suggested);
    // Up to five terms of 2 to 55 characters each, or none when the text is refused.
    [[nodiscard]] static std::optional<QStringList> searchTerms(const QString& text);
    // Article code, then the rate in rupees per unit when it is given.
    [[nodiscard]] static QString articleSubtitle(const Json& article);

    [[nodiscard]] const Json& review() const { return m_review; }
    [[nodiscard]] bool hasDraft() const { return m_draft.has_value(); }
    [[nodiscard]] QString title() const;
    // The one text of a page without a draft.
    [[nodiscard]] QString waitingText() const;
    [[nodiscard]] QString speakersText() const;
    [[nodiscard]] QStringList questions() const;
    [[nodiscard]] QString reply() const;
    [[nodiscard]] QString evidenceText() const;

    [[nodiscard]] QString fieldText(DraftField field) const { return m_texts.at(field); }
    void setFieldText(DraftField field, const QString& text);
    [[nodiscard]] bool fieldShown(DraftField field) const;
    [[nodiscard]] bool fieldEnabled() const { return !m_saving && !m_leadId; }
    [[nodiscard]] std::optional<QString> fieldError(DraftField field) const;

    [[nodiscard]] const QString& stage() const { return m_stage; }
    void setStage(const QString& stage);
    [[nodiscard]] const std::optional<QDate>& followUp() const { return m_followUp; }
    void setFollowUp(std::optional<QDate> date);
    // The picker's range from `today`, and the day it opens on.
    [[nodiscard]] QDate followUpLast(const QDate& today) const { return today.addDays(kFollowUpDays); }
    [[nodiscard]] QDate followUpStart(const QDate& today) const;

    [[nodiscard]] const std::optional<Json>& chosen() const { return m_chosen; }
    void takeCustomer(Json customer);
    void useNewCustomer();
    [[nodiscard]] const std::optional<QString>& leadId() const { return m_leadId; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    [[nodiscard]] bool mayApprove() const;
    [[nodiscard]] bool mayShowContact() const;
    [[nodiscard]] bool maySearch() const;
    [[nodiscard]] bool mayShare() const;
    [[nodiscard]] Json applyBody() const;

    [[nodiscard]] std::vector<Json> groups() const;
    [[nodiscard]] bool isSelected(const QString& id) const { return m_selected.contains(id); }
    void setSelected(const Json& article, bool selected);
    [[nodiscard]] const QStringList& selectedIds() const { return m_selectionOrder; }
    [[nodiscard]] QString shareLabel() const;
    // The share dialog's inputs for that customer.
    [[nodiscard]] CatalogueShareSetup shareSetup(std::optional<Json> customer) const;

    QCoro::Task<void> choose();
    QCoro::Task<void> save();
    QCoro::Task<void> refine(QStringList terms);
    QCoro::Task<void> share();

signals:
    void changed();

private:
    [[nodiscard]] QString path(const char* tail) const;

    QPointer<SalesApi> m_api;
    Json m_review;
    CallDraftDialogs m_dialogs;
    std::optional<Json> m_draft;
    std::map<DraftField, QString> m_texts;
    QHash<int, QString> m_fieldErrors;
    QString m_stage;
    std::optional<QDate> m_followUp;
    std::optional<QString> m_leadId;
    std::optional<Json> m_chosen;
    QStringList m_selectionOrder;
    QHash<QString, Json> m_selected;
    std::optional<std::vector<Json>> m_groups;
    bool m_saving = false;
    std::optional<QString> m_error;
};
