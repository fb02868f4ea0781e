/*
 * Determines which edition a run installs. load prefers TS.ini beside the Installer. Without it,
 * load rebuilds the edition from an earlier installation's registry entries, under the edition key
 * taken from the Installer's folder. storedValue reads under that same key, so it only means
 * something after load. applicationDir gives the Installer's directory, with a process-wide
 * override for tests.
 */
#include "app/installeredition.h"

#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QFile>

namespace
{

QString& applicationDirOverride()
{
    // One function-local static serves the whole process; empty means no override.
    static QString dir;
    return dir;
}

QString editionFilePath(const QString& appDir)
{
    return appDir + QStringLiteral("/TS.ini");
}

} // namespace

InstallerEdition InstallerEdition::load(const QString& appDir)
{
    InstallerEdition loaded;
    // TS.ini wins even when an earlier installation is registered. found becomes true as soon as
    // the file exists, whatever it holds.
    if (QFile::exists(editionFilePath(appDir))) {
        loaded.current = Edition::fromEditionFile(editionFilePath(appDir));
        loaded.editionKey = loaded.current.editionKey();
        loaded.found = true;
        return loaded;
    }
    // Without TS.ini the Installer can only be repeating an earlier installation; the
    // directory it runs from tells which edition that was.
    loaded.editionKey = Edition::editionKeyOfInstallerFolder(appDir);
    // A non-empty installDir under the Uninstall key decides found. The edition itself then comes
    // from the JSON stored as "info" under the Settings key.
    loaded.found = !Platform::readRegistryValue(
        RegistryKeys::uninstall(loaded.editionKey), QStringLiteral("installDir"))
                        .toString()
                        .isEmpty();
    if (loaded.found)
        loaded.current = Edition::fromJson(XFunc::stringToJson(loaded.storedValue(QStringLiteral("info"))));
    return loaded;
}

QString InstallerEdition::storedValue(const QString& name) const
{
    return Platform::readRegistryValue(RegistryKeys::settings(editionKey), name).toString();
}

QString InstallerEdition::thirdOfEditionFile(const QString& appDir)
{
    // Reads the file afresh on every call, independent of any loaded edition.
    return Edition::fromEditionFile(editionFilePath(appDir)).third;
}

QString InstallerEdition::applicationDir()
{
    const QString& dir = applicationDirOverride();
    // Setting the override back to an empty string restores the real directory.
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

void InstallerEdition::setApplicationDirForTesting(const QString& dir)
{
    applicationDirOverride() = dir;
}
