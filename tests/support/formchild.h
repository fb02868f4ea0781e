#pragma once

#include <QLatin1String>
#include <QPushButton>
#include <QTest>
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

// Presses install on the idle window and waits for the finish screen, which
// shows the install button again; false when it does not come in time.
inline bool installAndWaitForFinish(QWidget* window, int timeoutMs)
{
    auto* install = child<QPushButton>(window, "install");
    QTest::mouseClick(install, Qt::LeftButton);
    return QTest::qWaitFor([&] { return install->isVisible(); }, timeoutMs);
}
