#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>

class QWidget;

// A column or a row laid straight onto a widget: no margins, `spacing` between its items.
QVBoxLayout* column(QWidget* widget, int spacing = 0);
QHBoxLayout* line(QWidget* widget, int spacing = 0);
