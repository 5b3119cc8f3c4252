#pragma once

#include <QString>

#include <functional>

class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;
class WorkspaceState;

// Empties a layout whose widgets are drawn again from the snapshot.
void clearLayout(QLayout* layout);
// Runs `redraw` whenever the snapshot or the user's access record really changed: the access
// check republishes an unchanged snapshot every 30 s, and a redraw would lose scroll positions.
void redrawOnChange(QWidget* page, WorkspaceState& state, std::function<void()> redraw);
// The page's column, drawn again by `rebuild` whenever the snapshot changes.
QVBoxLayout* snapshotColumn(QWidget* page, WorkspaceState& state, const QString& name, std::function<void()> rebuild);
// A label that wraps its text.
QLabel* wrapped(QLabel* label);
