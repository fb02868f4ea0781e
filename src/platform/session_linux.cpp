/*
 * Linux answers to the session questions, taken from the environment: a set DISPLAY or
 * WAYLAND_DISPLAY means a desktop, INSTALLER_RUN_AS_SYSTEM=1 means the system account, and the
 * shared shell folders are built below PUBLIC or ALLUSERSPROFILE and made on demand.
 */
#include "platform/session.h"

#include <QDir>

namespace Platform
{

QString wholeCommandLine()
{
    return QString();
}

bool hasInteractiveDesktop()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void prepareHeadless()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool runsAsSystem()
{
    return qEnvironmentVariable("INSTALLER_RUN_AS_SYSTEM") == QLatin1String("1");
}

QString allUsersShellFolder(QStandardPaths::StandardLocation location)
{
    const bool desktop = location == QStandardPaths::DesktopLocation;
    const QString root = qEnvironmentVariable(desktop ? "PUBLIC" : "ALLUSERSPROFILE");
    // A relative root is refused, so the folder is never made below the working directory.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return QString();
    const QString folder = root
        + (desktop ? QStringLiteral("/Desktop")
                   : QStringLiteral("/Microsoft/Windows/Start Menu/Programs"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace Platform
