#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QWidget>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QVBoxLayout;

// The Sales insights section's body: the summary tiles, the pipeline summary, the win rate of
// closed opportunities, the reasons behind lost deals and the recent conversations. Redrawn from
// the snapshot whenever it changes.
class InsightsPage : public QWidget
{
    Q_OBJECT

public:
    explicit InsightsPage(const SectionContext& context, QWidget* parent = nullptr);

    void rebuild();

private:
    // The lost customers as the directory holds them; until they arrive, or when they cannot be
    // read, the snapshot's own are shown.
    QCoro::Task<void> loadLostCustomers();
    [[nodiscard]] QWidget* winRatePanel();
    [[nodiscard]] QWidget* lostDealsPanel();
    [[nodiscard]] QWidget* conversationsPanel();

    SectionContext m_context;
    QVBoxLayout* m_column;
    std::optional<std::vector<Json>> m_lostCustomers;
    quint64 m_lostLoad = 0;
};
