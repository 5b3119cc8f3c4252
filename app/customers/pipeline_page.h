#pragma once

#include "kit/section_registry.h"

#include <QWidget>

class QHBoxLayout;
struct PipelineCard;

// The Pipeline section's board: six stage columns of customer cards in a band that scrolls
// sideways; each column scrolls its own cards. Redrawn from the snapshot whenever it changes.
class PipelinePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bandHeight = 570;
    static constexpr int columnWidth = 266;
    static constexpr int columnGap = 16;

    explicit PipelinePage(const SectionContext& context, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* card(const PipelineCard& card, QWidget* parent);

    SectionContext m_context;
    QHBoxLayout* m_row;
};
