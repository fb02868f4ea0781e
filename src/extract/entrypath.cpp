/*
 * Checks archive entry names as relative paths below the install directory, and folds names for
 * matching without regard to case. parseEntryPath() refuses problems of the whole name first. It
 * then splits on either slash, drops empty and "." parts, and refuses any part that could climb
 * out or that Windows could not store. foldedName() upper-cases one character at a time.
 */
#include "extract/entrypath.h"

#include "edition/windowsname.h"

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
    if (isSeparator(name.at(0)))
        return refuse("absolute name");
    // "C:" or "c:" is refused even with no separator after it.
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
        // Doubled separators give empty parts, dropped below, so "a//b" yields "a" and "b".
        start = end + 1;
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refuse("name climbs out of the install directory");
        if (isOnlyDotsAndSpaces(part))
            return refuse("name has a part of only dots and spaces");
        QString problem;
        if (!isValidWindowsName(part, &problem)) {
            *reason = QStringLiteral("name has a part that ") + problem;
            return false;
        }
        parts.append(part);
    }
    // A name of only "." and separators leaves no parts: "./" ends in a separator and stands for
    // the install directory itself, while "." is refused.
    if (parts.isEmpty() && !isSeparator(name.at(size - 1)))
        return refuse("name denotes the install directory itself");

    path->parts = parts;
    path->isDirectory = isSeparator(name.at(size - 1));
    return true;
}

QString foldedName(const QString& name)
{
    // Most names are ASCII: upper-cased in place, without going through code points.
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QString folded = name;
        for (QChar& c : folded) {
            const ushort u = c.unicode();
            if (u >= 'a' && u <= 'z')
                c = QChar(ushort(u - ('a' - 'A')));
        }
        return folded;
    }
    QString folded;
    folded.reserve(name.size());
    // Going through code points keeps a surrogate pair as one character, so characters beyond the
    // basic plane pass unchanged.
    const QVector<uint> codePoints = name.toUcs4();
    for (uint codePoint : codePoints) {
        const uint upper = QChar::toUpper(codePoint);
        // Windows' table has no entries beyond the basic plane.
        folded += QString::fromUcs4(codePoint > 0xFFFF ? &codePoint : &upper, 1);
    }
    return folded;
}
