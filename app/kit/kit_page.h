#pragma once

#include <QString>

#include <functional>

class QColor;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SectionContext;

// Empties a layout whose widgets are drawn again from the snapshot.
void clearLayout(QLayout* layout);
// Runs `redraw` whenever the snapshot or the user's access record really changed: the access
// check republishes an unchanged snapshot every 30 s, and a redraw would lose scroll positions.
void redrawOnChange(QWidget* page, const SectionContext& context, std::function<void()> redraw);
// The page's column, drawn again by `rebuild` whenever the snapshot changes.
QVBoxLayout* snapshotColumn(QWidget* page, const SectionContext& context, const QString& name,
                            std::function<void()> rebuild);
// A label that wraps its text.
QLabel* wrapped(QLabel* label);
// A label whose text is shown as written, never read as markup (record and customer text).
QLabel* plainText(QLabel* label);
// A button of a section header: its mark in `ink` and the guide anchor the tour points at.
QPushButton* headerButton(QPushButton* button, const QString& mark, const QColor& ink, const QString& anchor);
