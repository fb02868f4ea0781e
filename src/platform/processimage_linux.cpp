/*
 * Finds processes by the /proc/<id>/exe link of each numeric /proc entry, so only the file a
 * process runs from counts. A match needs the wanted file name and an image under the folder's
 * resolved path. endProcessesInside takes that list, and endInside checks each image again right
 * before sending SIGKILL.
 */
#include "platform/processimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    QString imageOf(qint64 pid)
    {
        char target[PATH_MAX];
        const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
        const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            return QString();
        QString path = QFile::decodeName(QByteArray(target, int(length)));
        // A client whose file was replaced by its update still runs from our folder.
        const QLatin1String deleted(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        return path;
    }

    // The kernel names the image by its resolved path, so the folder is compared resolved.
    bool imageInside(qint64 pid, const QString& folder, const QString& fileName)
    {
        const QString image = imageOf(pid);
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist has no canonical path and is compared as written, cleaned:
        // "/opt/app/" becomes "/opt/app", so "/opt/app/bin/client" matches and "/opt/apple/client"
        // does not.
        const QString base = QDir::cleanPath(resolved.isEmpty() ? folder : resolved);
        return !image.isEmpty() && image.startsWith(base + QLatin1Char('/'))
            && QFileInfo(image).fileName().compare(fileName, Qt::CaseInsensitive) == 0;
    }

    bool endInside(qint64 pid, const QString& folder, const QString& fileName)
    {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
        const int fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
        // ESRCH means the id is already gone, which counts as ended; any other failure counts as
        // not ended.
        if (fd < 0)
            return errno == ESRCH;
        bool ended = true;
        if (imageInside(pid, folder, fileName))
            ended = syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0 || errno == ESRCH;
        close(fd);
        return ended;
#else
        return !imageInside(pid, folder, fileName) || kill(pid_t(pid), SIGKILL) == 0
            || errno == ESRCH;
#endif
    }

} // namespace

std::vector<qint64> processesInside(const QString& folder, const QString& fileName)
{
    std::vector<qint64> found;
    // An empty folder would make the prefix just "/", which every absolute image path starts with.
    if (folder.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != getpid() && imageInside(pid, folder, fileName))
            found.push_back(pid);
    }
    return found;
}

bool endProcessesInside(const QString& folder, const QString& fileName)
{
    bool all = true;
    for (const qint64 pid : processesInside(folder, fileName))
        all = endInside(pid, folder, fileName) && all;
    return all;
}

} // namespace Platform
