#include "edition/windowsname.h"

namespace
{

constexpr int longestName = 255;

// Plain arrays, not static Qt containers: names are also checked on the extraction's
// thread, which may still run while the process's static objects are being destroyed.
constexpr bool reservedBelow128(ushort code)
{
    const char reserved[] = "/\\:<>\"|?*";
    if (code < 0x20)
        return true;
    for (const char* r = reserved; *r; ++r) {
        if (code == ushort(*r))
            return true;
    }
    return false;
}

struct ReservedTable {
    bool reserved[128] {};
    constexpr ReservedTable()
    {
        for (ushort code = 0; code < 128; ++code)
            reserved[code] = reservedBelow128(code);
    }
};
constexpr ReservedTable reservedTable;

bool isReservedCharacter(QChar c)
{
    const ushort code = c.unicode();
    return code < 128 && reservedTable.reserved[code];
}

// Windows opens a device for these whatever follows the first dot, in any directory.
bool isDeviceName(const QString& part)
{
    const char* const devices[] = { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    // Every device name starts with one of these letters: most names are done here.
    for (QChar c : part) {
        if (c.isSpace())
            continue;
        const ushort first = c.unicode() | 0x20; // ASCII lower case
        if (first != 'c' && first != 'p' && first != 'a' && first != 'n' && first != 'l')
            return false;
        break;
    }
    const int dot = part.indexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? part : part.left(dot)).trimmed();
    if (base.size() == 4
        && (base.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
            || base.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))) {
        // The digits Windows accepts after COM and LPT: 0-9 and the superscripts 1, 2 and 3.
        const ushort digit = base.at(3).unicode();
        return (digit >= '0' && digit <= '9') || digit == 0x00B9 || digit == 0x00B2
            || digit == 0x00B3;
    }
    for (const char* device : devices) {
        if (base.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
    const QChar last = part.at(part.size() - 1);
    if (last == QLatin1Char('.') || last == QLatin1Char(' '))
        return refuse("ends in a dot or a space");
    if (isDeviceName(part))
        return refuse("is a Windows device name");
    return true;
}
