#pragma once

// What the policy section's tests share: the controls worked as a person works them.
#include "kit/kit_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

// Chooses an option as a person does: the handler runs on activation only.
inline void activate(Dropdown* choice, int index)
{
    choice->comboBox()->setCurrentIndex(index);
    emit choice->comboBox()->activated(index);
}

// Clicks a switch on its box, where a person would: its row is wider than what it answers to.
inline void tick(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}
