#include "platform/logfile.h"

#include "platform/foldertree.h"
#include "platform/platform.h"

#include <QFileInfo>

namespace
{

// The folder of the file at `path`, walked from the root as an installation's folders are: a
// link on the way is followed only when an administrator made it. The file's name in `name`.
Platform::Folder folderOf(const QString& path, QString* name, QString* error)
{
    const QFileInfo file(path);
    *name = file.fileName();
    QString unsafeLink;
    Platform::Folder folder = Platform::openFolderPath(
        Platform::fsPath(file.absolutePath()), error, nullptr, &unsafeLink);
    if (!unsafeLink.isEmpty())
        *error = QStringLiteral("refused, a link another user could have made: ") + unsafeLink;
    else if (!folder.isOpen())
        *error = QStringLiteral("cannot reach the folder of %1 (%2)").arg(path, *error);
    return folder;
}

} // namespace

namespace Platform
{

int createPrivateFile(const QString& path, QString* error, bool* existed)
{
    *existed = false;
    QString name;
    const Folder folder = folderOf(path, &name, error);
    return folder.isOpen() ? folder.createPrivateFile(name, error, existed) : -1;
}

int openOwnFileForAppend(const QString& path, QString* error, bool* missing)
{
    *missing = false;
    QString name;
    const Folder folder = folderOf(path, &name, error);
    return folder.isOpen() ? folder.openOwnFileForAppend(name, error, missing) : -1;
}

} // namespace Platform
