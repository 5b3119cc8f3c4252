#pragma once

#include "kit/section_registry.h"

#include <QWidget>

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
    [[nodiscard]] QWidget* winRatePanel();
    [[nodiscard]] QWidget* lostDealsPanel();
    [[nodiscard]] QWidget* conversationsPanel();

    SectionContext m_context;
    QVBoxLayout* m_column;
};
