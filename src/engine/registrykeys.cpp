/*
 * Builds the full registry paths the Installer uses, per-machine keys below HKEY_LOCAL_MACHINE and
 * per-user ones below HKEY_CURRENT_USER; each per-edition key is a root path, a backslash and the
 * edition key, and registeredInstallDirs reads a value from two of them.
 */
#include "engine/registrykeys.h"

#include "edition/edition.h"
#include "platform/platform.h"

namespace RegistryKeys
{

QString companyRoot()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt");
}

QString company(const QString& editionKey)
{
    return companyRoot() + QLatin1Char('\\') + editionKey;
}

QString userCompany()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt");
}

QString run()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString uninstallRoot()
{
    return QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

QString uninstall(const QString& editionKey)
{
    return uninstallRoot() + QLatin1Char('\\') + editionKey;
}

// The path is defined by the edition code, not here.
QString settings(const QString& editionKey)
{
    return Edition::settingsKeyPath(editionKey);
}

QString legacyClientSettings()
{
    return userCompany() + QStringLiteral("\\Plovermate\\Settings");
}

QString shellFolders()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
}

// Always two entries, the client settings' InstallDir first and the uninstall entry's installDir
// second; the two may be equal.
QStringList registeredInstallDirs(const QString& editionKey)
{
    return { Platform::readRegistryValue(settings(editionKey), QStringLiteral("InstallDir"))
                 .toString(),
        Platform::readRegistryValue(uninstall(editionKey), QStringLiteral("installDir"))
            .toString() };
}

} // namespace RegistryKeys
