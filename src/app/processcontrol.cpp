/*
 * Checks whether other programs run and ends them. state() runs the system's tasklist tool,
 * filtered by image name, and searches its output for the name. runsInside() and endInside() add
 * ".exe" when it is missing, then pass the name to the platform layer, which matches processes by
 * their folder.
 */
#include "app/processcontrol.h"

#include "app/installlog.h"
#include "platform/platform.h"
#include "platform/processimage.h"

#include <QDebug>
#include <QProcess>

ProcessControl::State ProcessControl::state(QString name)
{
    if (!name.endsWith(QLatin1String(".exe")))
        name += QLatin1String(".exe");

    QProcess tasklist;
    tasklist.start(Platform::systemTool(QStringLiteral("tasklist.exe")),
        { QStringLiteral("-fi"), QStringLiteral("imagename eq %1").arg(name) },
        QIODevice::ReadWrite);
    if (!tasklist.waitForStarted(toolTimeoutMs))
        return State::NotRunning;
    if (!tasklist.waitForFinished(toolTimeoutMs)) {
        // Killing the hung lister and waiting briefly reaps it, so no child outlives the query.
        // The answer is Unknown, not NotRunning, because the lister gave none.
        tasklist.kill();
        tasklist.waitForFinished(1000);
        qDebug() << "process list: no answer in time for" << name;
        return State::Unknown;
    }
    // This is a plain substring match of the UTF-8 name: for "client.exe", any output containing
    // those bytes counts as Running.
    return tasklist.readAllStandardOutput().contains(name.toUtf8()) ? State::Running
                                                                   : State::NotRunning;
}

namespace
{

QString imageFileName(QString name)
{
    if (!name.endsWith(QLatin1String(".exe")))
        name += QLatin1String(".exe");
    return name;
}

} // namespace

bool ProcessControl::runsInside(const QString& name, const QString& folder)
{
    return !Platform::processesInside(folder, imageFileName(name)).empty();
}

bool ProcessControl::endInside(const QString& name, const QString& folder)
{
    return Platform::endProcessesInside(folder, imageFileName(name));
}
