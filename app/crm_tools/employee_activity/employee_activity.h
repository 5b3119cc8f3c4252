#pragma once

#include "kit/section_registry.h"

#include <QWidget>

class ActivityEntryList;
class DateField;
class Dropdown;
class EmployeeActivityState;
class FieldFrame;
class KitPager;
class NabruProgress;
class Panel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The owner's log of what each teammate did: the Employee activity section's page. The title,
// the filters, the employee cards, the entries grouped by day and the pager, over
// `EmployeeActivityState`.
class EmployeeActivity : public QWidget
{
    Q_OBJECT

public:
    EmployeeActivity(SectionContext context, QWidget* parent = nullptr);
    ~EmployeeActivity() override;

    [[nodiscard]] EmployeeActivityState& state() const { return *m_state; }

private:
    void redraw();
    void drawChips();
    void drawChoices();
    void drawCards();
    void drawRows();

    SectionContext m_context;
    EmployeeActivityState* m_state;
    QScrollArea* m_scroll;
    FieldFrame* m_searchFrame;
    QLineEdit* m_search;
    QToolButton* m_searchClear;
    std::vector<QPushButton*> m_chips;
    Dropdown* m_employee;
    Dropdown* m_action;
    DateField* m_from;
    DateField* m_to;
    QPushButton* m_clearFilters;
    QPushButton* m_refresh;
    QScrollArea* m_cardsScroll;
    QHBoxLayout* m_cards;
    QLabel* m_error;
    NabruProgress* m_progress;
    ActivityEntryList* m_entries;
    Panel* m_empty;
    QLabel* m_footer;
    KitPager* m_pager;
    // The answer the rows were last drawn from; they are drawn again only for a new one.
    quint64 m_drawnRevision = 0;
    bool m_drawnEmpty = false;
};
