#pragma once

#include "api/json.h"
#include "customers/customer_profile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SalesApi;

// Row keys of the customer bulk edit, in the order they are shown.
namespace BulkRow {
inline constexpr auto stage = "stage";
inline constexpr auto lostReason = "lostReason";
inline constexpr auto city = "city";
inline constexpr auto businessType = "businessType";
inline constexpr auto source = "source";
inline constexpr auto language = "language";
inline constexpr auto followUp = "followUp";
inline constexpr auto value = "value";
inline constexpr auto interest = "interest";
inline constexpr auto notes = "notes";
inline constexpr auto categoryIds = "categoryIds";
inline constexpr auto preferredBrands = "preferredBrands";
inline constexpr auto sharedWithUserIds = "sharedWithUserIds";
}  // namespace BulkRow

// The sources a bulk edit may set ("Tally" is only ever given by an import) and the languages.
[[nodiscard]] const QStringList& bulkSources();
[[nodiscard]] const QStringList& customerLanguages();
[[nodiscard]] const QStringList& salesStages();
// Mode keys and their labels for the notes and the two lists.
[[nodiscard]] const ProfileValues& notesModes();
[[nodiscard]] const ProfileValues& categoryModes();
[[nodiscard]] const ProfileValues& brandModes();

// The text all customers share under a key (trimmed; missing counts as empty), or nothing.
[[nodiscard]] std::optional<QString> commonCustomerText(const std::vector<Json>& customers, const char* key);
// Rupees with two decimals when every customer has the same numeric `valuePaise`, else empty.
[[nodiscard]] QString commonValueText(const std::vector<Json>& customers);
// Teammates that sharing may name: not owners and not switched off.
[[nodiscard]] ProfileValues sharingStaff(const Json& teamAnswer);

// Everything the customer bulk edit holds apart from its widgets.
class CustomerBulkEditDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/leads/bulk-edit";

    CustomerBulkEditDialogState(SalesApi& api, std::vector<Json> customers, bool owner, QObject* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_customers.size()); }
    [[nodiscard]] const std::vector<Json>& customers() const { return m_customers; }
    [[nodiscard]] bool owner() const { return m_owner; }

    [[nodiscard]] bool ticked(const QString& row) const { return m_ticked.contains(row); }
    [[nodiscard]] const QStringList& tickedRows() const { return m_ticked; }
    // Adds or removes the row; refused while an apply runs.
    void toggle(const QString& row, bool on);

    QString stage, businessType, source, language;
    QString city, value, interest, notes, lostReason;
    std::optional<QString> followUp;
    bool clearFollowUp = false;
    QString notesMode = QStringLiteral("replace");
    QString categoriesMode = QStringLiteral("add");
    QString brandsMode = QStringLiteral("add");
    QStringList categories, brands, staffChosen;

    // A date from the field counts only while its row is ticked and nothing is being applied.
    bool takeFollowUp(const std::optional<QString>& date);

    [[nodiscard]] const Json& customValues() const { return m_customValues; }
    void setCustomValues(Json values);
    [[nodiscard]] const QStringList& customTicked() const { return m_customTicked; }
    void setCustomTicked(const QString& key, bool on);

    [[nodiscard]] const ProfileOptions& options() const { return m_options; }
    [[nodiscard]] const ProfileValues& staff() const { return m_staff; }
    [[nodiscard]] bool sharingOffered() const { return m_owner && !m_staff.empty(); }
    [[nodiscard]] bool lostReasonShown() const;
    [[nodiscard]] bool lostReasonEnabled() const;
    // Whether a row's own controls take input now (the lost reason follows its own rule).
    [[nodiscard]] bool rowEnabled(const QString& row) const;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool changed() const;
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    // The request body for what is ticked, or the first check that failed.
    struct Collected
    {
        Json body;
        std::optional<QString> error;
    };
    [[nodiscard]] Collected collect() const;

    // Profile options, and for the owner the staff that sharing may name; a failure is silent.
    QCoro::Task<void> loadOptions();
    // Validates and sends the change; true once the service took it. Raises the workspace-changed
    // event on success.
    QCoro::Task<bool> save();
    // The customers as the last successful apply saved them (with their new versions), as far as
    // the service's answer lists them.
    [[nodiscard]] const std::vector<Json>& savedCustomers() const { return m_saved; }

signals:
    void updated();

private:
    QPointer<SalesApi> m_api;
    std::vector<Json> m_customers;
    bool m_owner;
    QStringList m_ticked;
    Json m_customValues = Json::object();
    QStringList m_customTicked;
    ProfileOptions m_options;
    ProfileValues m_staff;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::vector<Json> m_saved;
    // The editable values as they started, to tell whether anything was entered since.
    [[nodiscard]] QStringList values() const;
    QStringList m_start;
};

[[nodiscard]] QString customerBulkEditTitle(int count);
[[nodiscard]] QString customerBulkEditCaption(int count);
[[nodiscard]] QString customerBulkApplyText(int count);
[[nodiscard]] QString sharingButtonText(int chosen);
