/*
 * Waits for changes to settle before it calls the write function, and keeps a found draft with its
 * lines until they are taken or dropped.
 */
#include "orders/composer/order_draft_keeper.h"

namespace {

// Each schedule() restarts this wait, so changes at 0 and 300 ms give one write at 800 ms.
constexpr int kDraftDelayMs = 500;

} // namespace

OrderDraftKeeper::OrderDraftKeeper(std::function<void()> write) : m_write(std::move(write))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDraftDelayMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_write(); });
}

void OrderDraftKeeper::flush()
{
    // With no timer running nothing is due, so a flush writes nothing. Stopping first keeps the
    // same change from being written again.
    if (!m_timer.isActive()) return;
    m_timer.stop();
    m_write();
}

void OrderDraftKeeper::offer(Json draft, std::vector<OrderLineDraft> lines)
{
    m_pendingDraft = std::move(draft);
    m_pendingLines = std::move(lines);
}

std::vector<OrderLineDraft> OrderDraftKeeper::takePendingLines()
{
    // The lines are moved out before dropOffer clears both halves of the offer.
    std::vector<OrderLineDraft> lines = std::move(m_pendingLines);
    dropOffer();
    return lines;
}

void OrderDraftKeeper::dropOffer()
{
    m_pendingDraft.reset();
    m_pendingLines.clear();
}

bool OrderDraftKeeper::takeHeldBack()
{
    const bool held = m_heldBack;
    m_heldBack = false;
    return held;
}
