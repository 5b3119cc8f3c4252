#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

// The first child of that name that is shown now.
template <typename T>
T* visibleChild(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisible()) return child;
    return nullptr;
}

// The shown top-level dialog of that name.
template <typename T>
T* openDialog(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(top); dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    return nullptr;
}
