#pragma once

#include "api/json.h"
#include "customers/profile_value_chooser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SalesApi;

// The text fields of the customer editor, in form order.
[[nodiscard]] const QStringList& leadTextKeys();
// The customer sources offered, in their order.
[[nodiscard]] const QStringList& leadSources();
// A stored credit limit in paise as the editor shows it: whole rupees without decimals, otherwise
// with both decimals, so saving it back changes nothing.
[[nodiscard]] QString creditLimitText(qint64 paise);
// Edit mode: a record with an id that is not an enquiry draft; anything else creates a customer.
[[nodiscard]] bool leadEditMode(const std::optional<Json>& lead, bool isDraft);
[[nodiscard]] QString leadEditorTitle(const std::optional<Json>& lead, bool isDraft);
// The sharing button's label for that many chosen staff members; with none, who sees the
// customer: the owner (the one reading it) and, when another person created it, that person by
// name (`creator` empty when the owner created it or it is new).
[[nodiscard]] QString leadSharingText(int chosen, const QString& creator = QString());

// What the customer editor holds apart from its widgets, and its three requests.
class LeadEditorState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kRequired = "Please complete this field";
    static constexpr auto kWholeDays = "Enter the credit days as a whole number.";

    LeadEditorState(SalesApi& api, std::optional<Json> lead, bool isDraft, QObject* parent = nullptr);

    [[nodiscard]] bool editMode() const { return m_edit; }
    [[nodiscard]] bool isDraft() const { return m_draft; }
    [[nodiscard]] const std::optional<Json>& lead() const { return m_lead; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool canViewContact() const;
    [[nodiscard]] bool contactRequired() const;
    [[nodiscard]] bool owner() const { return m_owner; }
    [[nodiscard]] bool deleteOffered() const;
    [[nodiscard]] bool lostReasonShown() const;
    [[nodiscard]] bool sharingOffered() const { return m_owner && !m_staff.empty(); }
    // The seven sources, and a stored one that is none of them after them.
    [[nodiscard]] QStringList sourceChoices() const;
    // The Tally group and aliases line of the defaults panel; empty when the record has neither.
    [[nodiscard]] QString tallyText() const;

    // Text fields by key, as typed.
    QHash<QString, QString> text;
    QStringList additionalPhones;
    QString stage, source, language;
    std::optional<QString> followUp;
    std::shared_ptr<Json> profile = std::make_shared<Json>(Json::object());
    Json customFields = Json::object();
    QStringList sharedWithUserIds;

    [[nodiscard]] const ProfileValues& staff() const { return m_staff; }
    // The sharing button's label for the record as it stands.
    [[nodiscard]] QString sharingText() const;

    // Takes the extra-phone input into the list; true when the input is to be emptied.
    bool addExtraPhone(const QString& input);
    void removeExtraPhone(int index);

    // Messages by field key for the fields that fail; none when all pass.
    [[nodiscard]] QHash<QString, QString> validate() const;
    // The save body, or the failure text of an amount that cannot be read.
    struct Built
    {
        Json body;
        std::optional<QString> failure;
    };
    [[nodiscard]] Built build() const;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] bool changed() const;
    // Kept from the first create attempt until one succeeds, so a retry after a lost answer is
    // recognised as the same customer.
    [[nodiscard]] const QString& pendingRequestId() const { return m_requestId; }

    // The staff that sharing may name (owner only); a failure leaves the list empty.
    QCoro::Task<void> loadStaff();
    // Validated by the caller; true once the service took the write.
    QCoro::Task<bool> save();
    QCoro::Task<bool> remove();

signals:
    void updated();

private:
    [[nodiscard]] Json snapshot() const;
    QCoro::Task<bool> send(QString path, QString method, std::optional<Json> body);

    QPointer<SalesApi> m_api;
    std::optional<Json> m_lead;
    bool m_draft;
    bool m_edit;
    bool m_owner;
    QString m_storedCreditLimit;
    ProfileValues m_staff;
    // Every member of the team by id (those switched off too), and which of them own it.
    QHash<QString, QString> m_memberNames;
    QStringList m_ownerIds;
    bool m_busy = false;
    std::optional<QString> m_failure;
    QString m_requestId;
    Json m_start;
};
