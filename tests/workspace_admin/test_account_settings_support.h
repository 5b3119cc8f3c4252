#pragma once

// What the account sections' tests share: their parts found by name and fields typed into as a
// person types.
#include "kit/kit_forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <QtTest>

template <class T>
T* child(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

inline bool shown(QWidget& root, const char* name)
{
    auto* widget = child<QWidget>(root, name);
    return widget && widget->isVisibleTo(&root);
}

// The label's text while it shows, else empty.
inline QString shownText(QWidget& root, const char* name)
{
    auto* label = child<QLabel>(root, name);
    return label && label->isVisibleTo(&root) ? label->text() : QString();
}

// Replaces the field's text; keyClicks types ASCII only, the rest is set as a paste would.
inline void type(QWidget& root, const char* name, const QString& text)
{
    QLineEdit* line = child<InputField>(root, name)->lineEdit();
    line->selectAll();
    line->del();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii) QTest::keyClicks(line, text);
    else line->insert(text);
}
