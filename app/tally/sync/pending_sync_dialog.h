#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

// What the sync bar hands its queue dialog; the bar sends every request.
struct PendingSyncInput
{
    Json summary;
    bool canSync = false;
    // Discards (kind, product id, record id), then answers the bar's refreshed summary.
    std::function<QCoro::Task<std::optional<Json>>(QString, std::optional<QString>, std::optional<QString>)> onDiscard;
    // Re-queues (product id, record id), then answers the bar's refreshed summary.
    std::function<QCoro::Task<std::optional<Json>>(std::optional<QString>, std::optional<QString>)> onRetry;
    std::function<QCoro::Task<void>(bool)> onSyncParties;
    // Closes this dialog and starts a sync of the default company.
    std::function<void()> onSyncNow;
};

// The catalogue sync queue: items needing attention with retry and dismiss, the staged changes
// with discard, the party sync switch and the last sync receipt. One request at a time; "Discard
// all" asks first.
class PendingSyncDialog : public DialogFrame
{
    Q_OBJECT

public:
    PendingSyncDialog(PendingSyncInput input, QWidget* parent);

    [[nodiscard]] const Json& data() const { return m_data; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // None while the button is not offered.
    [[nodiscard]] QPushButton* discardAllButton() const { return m_discardAll; }
    [[nodiscard]] QPushButton* syncNowButton() const { return m_syncNow; }
    [[nodiscard]] QCheckBox* partySwitch() const { return m_party; }

    QCoro::Task<void> discard(QString kind, std::optional<QString> productId, std::optional<QString> recordId);
    QCoro::Task<void> retry(std::optional<QString> productId, std::optional<QString> recordId);
    QCoro::Task<void> setSyncParties(bool syncParties);
    // Asks whether to drop everything queued, then discards with kind "all".
    QCoro::Task<void> discardAll();

private:
    void redraw();
    void drawActions();
    QCoro::Task<void> run(std::function<QCoro::Task<std::optional<Json>>()> request);
    void attentionPart(QVBoxLayout* body);
    void stagedPart(QVBoxLayout* body);
    void partyPart(QVBoxLayout* body);
    void receiptPart(QVBoxLayout* body);

    PendingSyncInput m_input;
    Json m_data;
    bool m_busy = false;
    QWidget* m_content;
    QPushButton* m_discardAll = nullptr;
    QPushButton* m_syncNow = nullptr;
    QCheckBox* m_party = nullptr;
};

// Shows the queue dialog over `parent`'s window; completes when it closed.
QCoro::Task<void> openPendingSyncDialog(QWidget* parent, PendingSyncInput input);
