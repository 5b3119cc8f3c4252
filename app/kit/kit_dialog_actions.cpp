/*
 * Lays a dialog's buttons out in one row without margins and hands that row to
 * `keepClearOfNotices` when it is built.
 */
#include "kit/kit_dialog_actions.h"

#include "kit/kit_toast.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

DialogActions::DialogActions(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(Space::sm);
    keepClearOfNotices(this);
}

QPushButton* DialogActions::add(QPushButton* button)
{
    m_row->addWidget(button);
    return button;
}
