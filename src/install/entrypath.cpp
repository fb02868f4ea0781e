/*
 * Checks an archive entry name and splits it into the components it will be created under below
 * the install directory. The whole name is checked first for emptiness, a NUL, a leading separator
 * and a drive letter. Then each component is checked: empty and "." components are dropped, while
 * "..", dot-and-space-only components and device names refuse the whole name.
 */
#include "install/entrypath.h"

namespace
{

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Windows trims trailing dots and spaces, so ". ." or "..." may reach the parent too.
bool isOnlyDotsAndSpaces(const QString& part)
{
    for (QChar c : part) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// Windows opens a device, not a file, for these names whatever the directory or extension.
bool isWindowsDeviceName(const QString& part)
{
    static const QStringList devices
        = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
              QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    // Only the part before the first dot counts, trimmed of spaces: "NUL .txt" gives base "NUL"
    // and is refused.
    const int dot = part.indexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? part : part.left(dot)).trimmed();
    // COM or LPT plus one digit: "com1.txt" gives "com1" and is refused, while "COM10" has five
    // characters and passes.
    if (base.size() == 4
        && (base.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
            || base.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))
        && base.at(3) >= QLatin1Char('0') && base.at(3) <= QLatin1Char('9'))
        return true;
    return devices.contains(base, Qt::CaseInsensitive);
}

} // namespace

bool parseEntryPath(const QString& name, EntryPath* path, QString* reason)
{
    auto refuse = [reason](const char* why) {
        *reason = QString::fromLatin1(why);
        return false;
    };
    if (name.isEmpty())
        return refuse("empty name");
    if (name.contains(QChar(0)))
        return refuse("name holds a NUL character");
    // Checked before splitting because the loop drops empty parts, which would otherwise hide a
    // leading separator.
    if (isSeparator(name.at(0)))
        return refuse("absolute name");
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && isAsciiLetter(name.at(0)))
        return refuse("name starts with a drive letter");

    QStringList parts;
    int start = 0;
    const int size = name.size();
    while (start < size) {
        int end = start;
        while (end < size && !isSeparator(name.at(end)))
            ++end;
        const QString part = name.mid(start, end - start);
        // Steps past the separator; doubled separators give empty parts, which are skipped, so
        // "a//b" yields a and b.
        start = end + 1;
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refuse("name climbs out of the install directory");
        if (isOnlyDotsAndSpaces(part))
            return refuse("name has a part of only dots and spaces");
        if (isWindowsDeviceName(part))
            return refuse("name is a Windows device");
        parts.append(part);
    }
    if (parts.isEmpty())
        return refuse("name denotes the install directory itself");

    path->parts = parts;
    path->isDirectory = isSeparator(name.at(size - 1));
    return true;
}
