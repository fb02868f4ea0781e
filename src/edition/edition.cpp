/*
 * Builds an Edition from an INI file or a JSON object, writes it back to JSON, checks whether its
 * values can serve as Windows file and folder names, and derives keys, folder names, publisher and
 * about address from `third`. The INI path reads the bytes through SideFileText::read within a
 * size bound, writes them to a temporary copy and lets QSettings parse that copy. Most derived
 * names turn on whether `third` is empty, equals the one key isBrimlo tests, or is any other
 * partner key.
 */
#include "edition/edition.h"

#include "edition/windowsname.h"
#include "package/sidefile.h"

#include <QSettings>
#include <QTemporaryFile>

namespace
{

// Shortcut and folder names are built from these; Windows allows 255, but a name this long
// is no display name any more.
constexpr int longestEditionValue = 100;

// Far more than six values ever take, however much else the file holds; a bound all the same,
// so that a huge sparse file is not read into memory.
constexpr qint64 longestEditionFile = 16 * 1024 * 1024;

// True for any non-empty `third` except the key isBrimlo tests; an empty `third` (the general
// edition) gets the shared defaults.
bool isPartnerWithOwnFolder(const QString& third)
{
    return !third.isEmpty() && third != QLatin1String("Brimlo");
}

} // namespace

Edition Edition::fromEditionFile(const QString& path)
{
    // Read once through its handle, then parsed from a private copy: the settings reader
    // opens by name, and would wait on a pipe put there.
    QByteArray bytes;
    QString error;
    // Any failure here (a read that is not Outcome::Read, a temporary file that cannot open, a
    // short write or a failed flush) returns an Edition with all six values empty. The flush is
    // needed so that QSettings, opening the copy by name, sees every byte.
    QTemporaryFile copy;
    if (SideFileText::read(path, longestEditionFile, &bytes, &error)
            != SideFileText::Outcome::Read
        || !copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return Edition();
    QSettings ini(copy.fileName(), QSettings::IniFormat);
    ini.setIniCodec("GB2312");
    Edition edition;
    // A missing key gives an invalid QVariant, which converts to an empty string.
    edition.exe = ini.value(QStringLiteral("info/exe")).toString();
    edition.name = ini.value(QStringLiteral("info/name")).toString();
    edition.nameEN = ini.value(QStringLiteral("info/nameEN")).toString();
    edition.third = ini.value(QStringLiteral("info/third")).toString();
    edition.mark = ini.value(QStringLiteral("info/mark")).toString();
    edition.lang = ini.value(QStringLiteral("info/lang")).toString();
    return edition;
}

Edition Edition::fromJson(const QJsonObject& info)
{
    Edition edition;
    edition.third = info.value(QLatin1String("third")).toString();
    edition.name = info.value(QLatin1String("name")).toString();
    edition.nameEN = info.value(QLatin1String("nameEN")).toString();
    edition.exe = info.value(QLatin1String("exe")).toString();
    edition.mark = info.value(QLatin1String("mark")).toString();
    edition.lang = info.value(QLatin1String("lang")).toString();
    return edition;
}

QJsonObject Edition::toJson() const
{
    QJsonObject info;
    info.insert(QStringLiteral("third"), third);
    info.insert(QStringLiteral("name"), name);
    info.insert(QStringLiteral("nameEN"), nameEN);
    info.insert(QStringLiteral("exe"), exe);
    info.insert(QStringLiteral("mark"), mark);
    info.insert(QStringLiteral("lang"), lang);
    return info;
}

bool Edition::isChinese() const
{
    // Only these two exact, case-sensitive codes count as English; an empty or unknown `lang`
    // counts as Chinese.
    return !(lang == QLatin1String("en_us") || lang == QLatin1String("en_sea"));
}

QString Edition::displayName(bool chinese) const
{
    return chinese ? name : nameEN;
}

// The values are checked in a fixed order: `exe`, then the display name of the chosen language,
// then `third`. The first failing key is returned. For example, with `exe` "a.exe", `chinese` true
// and `name` empty, the result is "name" with the reason "empty name".
QString Edition::unusableKey(bool chinese, QString* reason) const
{
    struct Value {
        const char* key;
        const QString& text;
        bool needed;
    };
    const Value values[] = {
        { "exe", exe, true },
        { chinese ? "name" : "nameEN", displayName(chinese), true },
        { "third", third, false },
    };
    for (const Value& value : values) {
        // An empty optional value is skipped, but a non-empty `third` is still checked.
        if (value.text.isEmpty() && !value.needed)
            continue;
        QString why;
        // The 100-character bound is tested before the Windows rules. A 150-character name that
        // Windows would accept is still refused, with this reason.
        if (value.text.size() > longestEditionValue)
            why = QStringLiteral("longer than %1 characters").arg(longestEditionValue);
        else if (isValidWindowsName(value.text, &why))
            continue;
        if (reason)
            *reason = why;
        return QLatin1String(value.key);
    }
    return QString();
}

QString Edition::editionKey() const
{
    // The key isBrimlo tests gets its own key; every other edition, general or partner, shares the
    // other one.
    return isBrimlo() ? QStringLiteral("TessalyBR") : QStringLiteral("TessalyKSV");
}

QString Edition::productFolder() const
{
    return isBrimlo() ? QStringLiteral("Tessaly for Unity") : editionKey();
}

QString Edition::programFilesFolder() const
{
    // A partner other than the one isBrimlo tests gets a base folder named after its `third`; all
    // other editions share one default name.
    return isPartnerWithOwnFolder(third) ? third : QStringLiteral("Tessaly");
}

QString Edition::shortcutFolder(bool chinese) const
{
    return isPartnerWithOwnFolder(third) ? displayName(chinese) : QStringLiteral("Tessaly");
}

QString Edition::publisher(bool chinese) const
{
    if (isPartnerWithOwnFolder(third))
        return QString();
    return chinese ? QStringLiteral("欧斯特菲科技股份有限公司") : QStringLiteral("Ostrafield");
}

QString Edition::aboutAddress() const
{
    // Only the general edition (empty `third`) has an about address; every partner gets an empty
    // one.
    return third.isEmpty() ? QStringLiteral("https://www.tessaly.com") : QString();
}

QString Edition::settingsKeyPath(const QString& editionKey)
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings").arg(editionKey);
}

QString Edition::editionKeyOfInstallerFolder(const QString& appDir)
{
    // The test is a case-sensitive substring anywhere in `appDir`; any folder without it maps to
    // the other key.
    return appDir.contains(QLatin1String("TessalyKSV")) ? QStringLiteral("TessalyKSV")
                                                        : QStringLiteral("TessalyBR");
}
