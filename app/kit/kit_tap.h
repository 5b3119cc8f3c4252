#pragma once

#include <functional>

class QWidget;

// Makes a plain widget (a card, the middle of a row) run an action when it is clicked, with the
// pointing-hand cursor that says so.
void onTap(QWidget* widget, std::function<void()> action);
