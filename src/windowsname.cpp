/*
 * Checks one path part against Windows naming rules: not empty, at most 255 UTF-16 units, no
 * reserved or control characters, no trailing dot or space, and no device name. The checks run in
 * that order. When reason is given, the first failure's text goes into it; on success reason is
 * left untouched.
 */
#include "windowsname.h"

#include <QStringList>

namespace
{

constexpr int longestName = 255;

bool isReservedCharacter(QChar c)
{
    // Codes 0 to 31, such as tab and newline.
    if (c.unicode() < 0x20)
        return true;
    static const QString reserved = QStringLiteral("/\\:<>\"|?*");
    return reserved.contains(c);
}

// Windows opens a device for these whatever follows the first dot, in any directory.
bool isDeviceName(const QString& part)
{
    static const QStringList devices
        = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
              QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    // The digits Windows accepts after COM and LPT: 0-9 and the superscripts 1, 2 and 3.
    static const QString portDigits = QStringLiteral("0123456789\u00b9\u00b2\u00b3");
    // Only the text before the first dot counts, trimmed. "Nul.tar.gz" gives "Nul", "aux " gives
    // "aux", and "COM¹.txt" gives a four-character base ending in a port digit; the comparisons
    // ignore case.
    const int dot = part.indexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? part : part.left(dot)).trimmed();
    if (base.size() == 4
        && (base.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
            || base.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))
        && portDigits.contains(base.at(3)))
        return true;
    return devices.contains(base, Qt::CaseInsensitive);
}

} // namespace

bool isValidWindowsName(const QString& part, QString* reason)
{
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return false;
    };
    if (part.isEmpty())
        return refuse("empty name");
    if (part.size() > longestName)
        return refuse("longer than 255 characters");
    for (QChar c : part) {
        if (isReservedCharacter(c))
            return refuse("holds a character Windows reserves (/ \\ : < > \" | ? * or a control "
                          "character)");
    }
    // part has at least one character here, since the empty case returned above.
    const QChar last = part.at(part.size() - 1);
    if (last == QLatin1Char('.') || last == QLatin1Char(' '))
        return refuse("ends in a dot or a space");
    if (isDeviceName(part))
        return refuse("is a Windows device name");
    return true;
}
