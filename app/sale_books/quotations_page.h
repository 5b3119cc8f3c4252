#pragma once

#include "kit/section_registry.h"

#include <QWidget>

class QVBoxLayout;

// The Quotations section's body: its title row with "New quotation" and the list of saved
// quotations (or its empty state); a tap opens the quotation dialog. Redrawn from the snapshot
// whenever it changes.
class QuotationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit QuotationsPage(const SectionContext& context, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* historicalQuotations();

    SectionContext m_context;
    QVBoxLayout* m_column;
};
