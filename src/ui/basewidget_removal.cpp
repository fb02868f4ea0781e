// Removal of files, links and whole trees, as far as it can go.
#include "ui/basewidget.h"

#include "app/installlog.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Removes `dir`, then each parent left empty, but never climbs above `top`:
// an emptied folder of the user's (a desktop, a start-menu folder) stays.
bool removeEmptiedUpTo(const QString& dir, const QString& top)
{
    // rmdir removes only empty folders, so a folder still holding entries stays, and its parents
    // are left untouched.
    QDir fs;
    if (!fs.rmdir(dir))
        return false;
    const QString topPath = QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    QString current = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // For dir "C:/a/b/c" and top "C:/a", the loop removes c, then b, then a if it is empty, and
    // stops once current equals top.
    while (current != topPath && current.startsWith(topPath + QLatin1Char('/'))) {
        current = QFileInfo(current).absolutePath();
        if (!fs.rmdir(current))
            break;
    }
    return true;
}

bool removeFile(const QString& path)
{
    Platform::makeRemovable(path);
    return Platform::removeFileRetrying(path);
}

} // namespace

void BaseWidget::veryDel(const QString& windowsPath)
{
    if (windowsPath.isEmpty())
        return;
    qCDebug(developerTrace) << windowsPath;

    const QString path = Platform::fsPath(windowsPath);
    const QFileInfo target(path);
    // A link is handled as one entry, so removal never walks into its target.
    if (target.isSymLink() || target.isFile()) {
        removeFile(target.absoluteFilePath());
        return;
    }

    // Files at every depth go first, so that folders are empty by the time the second pass reaches
    // them.
    QDirIterator files(path, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        qCDebug(developerTrace) << "subfile:" << file.absoluteFilePath() << file.fileName();
        qCDebug(developerTrace) << "subfile:" << removeFile(file.absoluteFilePath());
    }

    QDirIterator dirs(path, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        dirs.next();
        const QString dir = dirs.fileInfo().absoluteFilePath();
        qCDebug(developerTrace) << "subdir:" << dir;
        // Climbing from each removed folder also takes out parents that were listed earlier but
        // were only emptied later.
        qCDebug(developerTrace) << "subdir:" << removeEmptiedUpTo(dir, path);
    }

    // Climbing may already have removed the root, in which case this rmdir reports false.
    qCDebug(developerTrace) << "dir:" << QDir().rmdir(path);
}
