#include "package/addoninstaller.h"

#include "platform/filetrust.h"
#include "platform/folder.h"
#include "platform/platform.h"
#include "platform/rawfile.h"

#include <QProcess>
#include <QStringList>

bool startAddOnInstaller(const QString& appDir, QString* why)
{
    const QString name = QStringLiteral("Modrakesetup.exe");
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), why);
    if (!own.isOpen())
        return false;
    const int fd = own.openFile(name, nullptr, why);
    if (fd < 0)
        return false;
    // Held open until the program has started: on Windows the handle shares reading only, so
    // the file that was judged cannot be written, renamed or replaced before the system loads
    // it, and the folder's handle keeps the folder in place the same way.
    const bool started = !Platform::othersCanChange(own.path(), why)
        && !Platform::othersCanChange(own.childPath(name), why)
        && QProcess::startDetached(
            own.childPath(name), { QStringLiteral("/sp-"), QStringLiteral("/silent") });
    if (!started && why->isEmpty())
        *why = QStringLiteral("could not be started: ") + own.childPath(name);
    QString closing;
    Platform::closeFile(fd, &closing);
    return started;
}
