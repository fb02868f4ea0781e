#pragma once

#include <QLatin1String>
#include <QWidget>

// A widget of a window's form by its object name; a missing one ends the test
// run at once, since every later step would only report a null.
template <typename T>
T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
