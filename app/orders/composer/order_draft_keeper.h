#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

// The local draft of one composer: when the next write is due, which draft is this composer's,
// and a draft found at start while it is on offer. What is written and when writing is allowed
// is the composer state's to say; the keeper only times and remembers.
class OrderDraftKeeper
{
public:
    // `write` runs when a scheduled write falls due.
    explicit OrderDraftKeeper(std::function<void()> write);

    void schedule() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    [[nodiscard]] bool due() const { return m_timer.isActive(); }
    // A write still due is done now.
    void flush();

    // The draft this composer writes or resumed; only that one is ever deleted by it.
    [[nodiscard]] const QString& draftId() const { return m_draftId; }
    void setDraftId(QString id) { m_draftId = std::move(id); }

    // A draft found at start, with its lines read whole, on offer until resumed or discarded.
    [[nodiscard]] const std::optional<Json>& pendingDraft() const { return m_pendingDraft; }
    void offer(Json draft, std::vector<OrderLineDraft> lines);
    // The draft on offer and its lines; none is on offer afterwards.
    [[nodiscard]] std::vector<OrderLineDraft> takePendingLines();
    void dropOffer();

    // Changes made while a found draft is on offer are written once it is resumed or discarded.
    void holdBack() { m_heldBack = true; }
    // Whether a change was held back; the mark is cleared.
    [[nodiscard]] bool takeHeldBack();

private:
    std::function<void()> m_write;
    QTimer m_timer;
    QString m_draftId;
    std::optional<Json> m_pendingDraft;
    std::vector<OrderLineDraft> m_pendingLines;
    bool m_heldBack = false;
};
