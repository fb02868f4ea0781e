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
    QString closing;
    Platform::closeFile(fd, &closing);
    if (Platform::othersCanChange(own.path(), why)
        || Platform::othersCanChange(own.childPath(name), why))
        return false;
    if (!QProcess::startDetached(own.childPath(name), { QStringLiteral("/sp-"), QStringLiteral("/silent") })) {
        *why = QStringLiteral("could not be started: ") + own.childPath(name);
        return false;
    }
    return true;
}
