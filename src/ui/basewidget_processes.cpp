// Process control through the system's own process lister and terminator.
#include "ui/basewidget.h"

#include "app/installlog.h"

#include "platform/platform.h"

#include <QDebug>
#include <QProcess>

namespace {
constexpr int toolTimeoutMs = 30000;
}

bool BaseWidget::existProcess(QString name)
{
    // The filter compares whole image names with their extension, so "client" is searched as
    // "client.exe".
    if (!name.endsWith(QLatin1String(".exe")))
        name += QLatin1String(".exe");

    QProcess tasklist;
    tasklist.start(Platform::systemTool(QStringLiteral("tasklist.exe")),
        { QStringLiteral("-fi"), QStringLiteral("imagename eq %1").arg(name) }, QIODevice::ReadWrite);
    // A tool that does not finish within 30 seconds counts as no match.
    if (!tasklist.waitForFinished(toolTimeoutMs))
        return false;
    // A match is taken from the name appearing anywhere in the tool's output.
    return tasklist.readAllStandardOutput().contains(name.toUtf8());
}

void BaseWidget::killProcess(const QString& name)
{
    QProcess taskkill;
    // -F forces termination, and /IM targets every process with that image name.
    taskkill.start(Platform::systemTool(QStringLiteral("taskkill.exe")), { QStringLiteral("-F"), QStringLiteral("/IM"), name });
    if (taskkill.waitForFinished(toolTimeoutMs))
        qCDebug(developerTrace) << taskkill.readAllStandardOutput();
}
