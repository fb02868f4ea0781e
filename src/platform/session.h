#pragma once

#include <QStandardPaths>
#include <QString>

// Who runs the Installer and where a person could see it.
namespace Platform
{

// The command line whole, as the system holds it, where it can be read so (Windows:
// UTF-16, whatever the code page); empty where the arguments only arrive split (Linux).
QString wholeCommandLine();

// Whether a person could see and answer a window. False on Windows in session 0
// (services: deployment agents run there as SYSTEM), for the SYSTEM account, and on a
// window station that is not visible. On Linux false without DISPLAY and WAYLAND_DISPLAY:
// with no display server no window can show, as in session 0.
bool hasInteractiveDesktop();

// Lets a run without a desktop start its application object at all (Linux: Qt's
// offscreen platform, as xcb would abort without a display). Nothing on Windows.
void prepareHeadless();

// Whether the Installer runs as the system account, as deployment agents run it. On Linux,
// where root is what an elevated administrator is, INSTALLER_RUN_AS_SYSTEM=1 stands in.
bool runsAsSystem();

// The desktop (DesktopLocation) or start menu (ApplicationsLocation) of every user of the
// machine. Windows: the Public desktop and the common Programs folder. Linux stand-in:
// the same folders below $PUBLIC and $ALLUSERSPROFILE, the variables Windows defines;
// empty when they are unset.
QString allUsersShellFolder(QStandardPaths::StandardLocation location);

} // namespace Platform
