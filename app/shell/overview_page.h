#pragma once

#include "api/json.h"
#include "kit/kit_page.h"
#include "kit/section_registry.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The Overview section's body: the pending-approvals notice, the summary tiles, the priorities
// and assistant panels and the pipeline summary. Redrawn from the snapshot whenever it changes.
class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewPage(const SectionContext& context, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* approvalsNotice(const QString& line);
    [[nodiscard]] QWidget* priorities();
    [[nodiscard]] QWidget* assistant();

    SectionContext m_context;
    QVBoxLayout* m_column;
};

// The four summary tiles (Overview and Sales insights).
[[nodiscard]] QWidget* statsTiles(const SectionContext& context, QWidget* parent = nullptr);
// "The shape of your pipeline" (Overview and Sales insights).
[[nodiscard]] QWidget* pipelineSummary(const SectionContext& context, QWidget* parent = nullptr);
// One row of the priorities list.
[[nodiscard]] QWidget* leadRow(const SectionContext& context, const Json& customer, QWidget* parent = nullptr);

// A thin rounded bar filled to a share between 0 and 1.
class StageBar : public QWidget
{
    Q_OBJECT

public:
    StageBar(double fill, const QColor& color, QWidget* parent = nullptr);

    [[nodiscard]] double fill() const { return m_fill; }
    [[nodiscard]] QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fill;
    QColor m_color;
};
