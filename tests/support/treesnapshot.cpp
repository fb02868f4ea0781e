/*
 * Flattens a directory tree into a map from relative path to file bytes or a tag, so that two
 * snapshots taken before and after a run can be compared directly. It also reads the mode bits of
 * a single path without following links.
 */
#include "support/treesnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QMap<QString, QByteArray> snapshotTree(const QString& dir)
{
    QMap<QString, QByteArray> tree;
    // Hidden and System also pick up dot files, broken links, pipes and sockets. Without
    // FollowSymlinks the walk does not descend through a link to a folder.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(dir).relativeFilePath(path);
        // Tested before isDir, because QFileInfo::isDir follows the link, which would otherwise
        // record a link to a folder as "<dir>".
        if (info.isSymLink()) {
            tree[relative] = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            tree[relative] = "<dir>";
        } else {
            QFile file(path);
            tree[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return tree;
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    // The mask keeps the permission bits plus set-user-id, set-group-id and sticky, and drops the
    // type: 0100644 gives 0644.
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                    : mode_t(-1);
}
