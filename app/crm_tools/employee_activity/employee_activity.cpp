#include "crm_tools/employee_activity/employee_activity.h"

EmployeeActivity::EmployeeActivity(SectionContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
}
