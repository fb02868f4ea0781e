/*
 * Checks that a path can hold an installation. Platform::isAbsolutePath must accept it, trailing
 * separators are dropped, and it is split on both separator kinds. A path that starts with two
 * separators is taken as a share and needs server, share and at least one folder below them; any
 * other path needs more than a lone drive. A part made only of dots and spaces refuses the whole
 * path.
 */
#include "edition/folderpath.h"

#include "platform/platform.h"
#include "edition/windowsname.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isOnlyDotsAndSpaces(const QString& part)
{
    for (QChar c : part) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool isDrive(const QString& part)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    return drive.match(part).hasMatch();
}

} // namespace

QString usableAbsoluteFolder(const QString& path)
{
    if (!Platform::isAbsolutePath(path))
        return QString();
    QString folder = path;
    // Chopping makes "C:\x\" and "C:\x" the same; "C:\" becomes "C:", which the drive test below
    // refuses.
    while (!folder.isEmpty() && isSeparator(folder.at(folder.size() - 1)))
        folder.chop(1);

    const QStringList parts
        = folder.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    // "\\srv\share" splits into two parts and is refused; "\\srv\share\x" has three and passes on
    // to the dot check.
    const bool share = folder.size() >= 2 && isSeparator(folder.at(0)) && isSeparator(folder.at(1));
    if (share) {
        // Server and share: "\\?\" and "\\.\" lead to the system's device space instead.
        if (parts.size() < 3 || !isValidWindowsName(parts.at(0))
            || !isValidWindowsName(parts.at(1)))
            return QString();
    } else if (parts.isEmpty() || (parts.size() == 1 && isDrive(parts.at(0)))) {
        return QString();
    }
    for (const QString& part : parts) {
        // "..", "..." and ". ." all fail here, wherever they stand in the path.
        if (isOnlyDotsAndSpaces(part))
            return QString();
    }
    return folder;
}
