/*
 * Builds a framed line editor with an icon before it, and routes focus and clicks from the frame
 * to the editor.
 */
#include "kit/kit_search_field.h"

#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

SearchField magnifierSearchField(const QString& label, const QIcon& mark, int markSize, QWidget* parent)
{
    auto* frame = new FieldFrame(label, parent);
    frame->setFloating(true);
    auto* inner = new QWidget(frame);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::sm);
    auto* magnifier = new QLabel(inner);
    magnifier->setPixmap(mark.pixmap(markSize, markSize));
    // Lets a press on the icon pass to the widgets behind it, so it can reach the frame and focus
    // the editor.
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(magnifier, 0, Qt::AlignVCenter);
    auto* edit = new QLineEdit(inner);
    edit->setFrame(false);
    makeBareEditor(edit);
    edit->setAccessibleName(label);
    row->addWidget(edit, 1);
    frame->setContent(inner);
    // Focus given to the frame goes to the editor.
    frame->setFocusProxy(edit);
    frame->followFocusOf(edit);
    QObject::connect(frame, &FieldFrame::pressed, edit, [edit] { edit->setFocus(Qt::MouseFocusReason); });
    return {frame, edit};
}
