/*
 * Page widget around one CallDraftViewState: state() hands out that object, and the other
 * accessors hand out the page's own controls for it. The control pointers start null, so those
 * accessors give null until the page has made the control. m_state has no default, so the
 * constructor must set it before state() is used.
 */
#pragma once

#include "api/json.h"
#include "crm_tools/call_review/call_draft_view_state.h"
#include "kit/kit_full_page.h"

#include <QPointer>

#include <map>

class DateField;
class Dropdown;
class QCalendarWidget;
class InputField;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// The draft page of one call review: the summary, the customer, stage and follow-up, approval,
// the suggested reply and the matched articles with their sharing.
class CallDraftView : public FullPage
{
    Q_OBJECT

public:
    CallDraftView(SalesApi& api, Json review, QWidget* from);

    [[nodiscard]] CallDraftViewState& state() { return *m_state; }
    // Throws std::out_of_range for a field that has no entry in m_fields, so ask only for fields
    // the page has made.
    [[nodiscard]] InputField* field(DraftField field) const { return m_fields.at(field); }
    [[nodiscard]] QPushButton* approveButton() const { return m_approve; }
    [[nodiscard]] QPushButton* chooseButton() const { return m_choose; }
    [[nodiscard]] QPushButton* shareButton() const { return m_share; }
    [[nodiscard]] Dropdown* stageChoice() const { return m_stage; }
    [[nodiscard]] DateField* followUpRow() const { return m_followUp; }

protected:
    void childEvent(QChildEvent* event) override;

private:
    [[nodiscard]] CallDraftDialogs dialogs(SalesApi& client);
    QWidget* buildDraft();
    QWidget* buildCustomerSection(QWidget* parent);
    InputField* makeField(DraftField field, QWidget* parent);
    void sync();
    void drawGroups();
    void limitPicker();

    CallDraftViewState* m_state;
    std::map<DraftField, InputField*> m_fields;
    QWidget* m_customerSection = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_useNew = nullptr;
    Dropdown* m_stage = nullptr;
    QLabel* m_evidence = nullptr;
    DateField* m_followUp = nullptr;
    QPushButton* m_approve = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_saved = nullptr;
    QVBoxLayout* m_groups = nullptr;
    std::vector<Json> m_groupsShown;
    QPushButton* m_share = nullptr;
    // A QPointer, so it turns null by itself when the calendar is destroyed and never dangles.
    QPointer<QCalendarWidget> m_limited;
};
