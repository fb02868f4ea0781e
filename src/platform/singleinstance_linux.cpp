#include "platform/singleinstance.h"

#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    // A folder of this account's, that no one else may write to.
    bool isOwnPrivateFolder(const QString& path)
    {
        struct stat info;
        return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &info) == 0
            && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 0022) == 0;
    }

} // namespace

bool singleInstancePlace(const QString& name, QString* lockPath, QString* serverName)
{
    // The session's runtime folder, where there is one of this account's; otherwise a folder
    // of its own in the temporary folder, which another user may have made first.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isOwnPrivateFolder(folder)) {
        folder = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
            + QString::number(geteuid());
        mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!isOwnPrivateFolder(folder))
            return false;
    }
    *lockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    *serverName = folder + QLatin1Char('/') + name;
    return true;
}

bool isOwnInstance(qintptr descriptor)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && (peer.uid == 0 || peer.uid == geteuid());
}

} // namespace Platform
