/*
 * Counts the test fault points and says when one is to fire. Each target is read from the
 * environment once, at its function's first call. The atomic counters give each point its own
 * number, whichever thread reaches it.
 */
#include "engine/faultpoint.h"

#include "platform/processstamp.h"

#include <QDebug>
#include <QtGlobal>

#include <atomic>

namespace
{

int chosen(const char* variable)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok ? value : 0;
}

} // namespace

namespace FaultPoint
{

void reach(const char* where)
{
    static const int target = chosen("INSTALLER_FAULT_POINT");
    static std::atomic<int> count { 0 };
    // Set but not a number (or 0), the points are still counted and logged, though none of them
    // ends the run.
    if (!qEnvironmentVariableIsSet("INSTALLER_FAULT_POINT"))
        return;
    const int number = ++count;
    qDebug().noquote() << "fault point" << number << where;
    if (number == target)
        Platform::killThisProcess();
}

bool undoFails(const char* where)
{
    static const int target = chosen("INSTALLER_FAULT_UNDO");
    static std::atomic<int> count { 0 };
    if (target <= 0)
        return false;
    const int number = ++count;
    if (number != target)
        return false;
    qDebug().noquote() << "undo" << number << "fails:" << where;
    return true;
}

bool flushFails()
{
    static const bool fails = chosen("INSTALLER_FAULT_FLUSH") == 1;
    return fails;
}

} // namespace FaultPoint
