#pragma once

#include <QString>

class FieldFrame;
class QIcon;
class QLineEdit;
class QWidget;

// The kit's field with a magnifier in front; the label stays on the edge so the mark never sits
// under it. A press anywhere on the frame puts the cursor in the editor.
struct SearchField
{
    FieldFrame* frame = nullptr;
    QLineEdit* edit = nullptr;
};

[[nodiscard]] SearchField magnifierSearchField(const QString& label, const QIcon& mark, int markSize, QWidget* parent);
