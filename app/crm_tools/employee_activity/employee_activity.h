#pragma once

#include "kit/section_registry.h"

#include <QWidget>

// The owner's log of what each teammate did: the Employee activity section's page.
class EmployeeActivity : public QWidget
{
    Q_OBJECT

public:
    EmployeeActivity(SectionContext context, QWidget* parent = nullptr);

private:
    SectionContext m_context;
};
