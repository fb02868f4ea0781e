#pragma once

#include <QString>
#include <QStringList>

// Every registry key the Installer reads or writes, by its full path.
namespace RegistryKeys
{

QString companyRoot(); // per machine; holds one key per edition
QString company(const QString& editionKey); // holds an unfinished run's record
QString userCompany(); // per user; the add-on installer's settings live below it
QString run(); // values started with the user's session
QString uninstallRoot();
QString uninstall(const QString& editionKey); // the entry in the list of programs
QString settings(const QString& editionKey); // the client's own settings
QString legacyClientSettings(); // the older client, whose 3ds Max plug-ins go
QString shellFolders(); // below HKEY_CURRENT_USER, without the hive

// The installation folders the registry names for the edition now.
QStringList registeredInstallDirs(const QString& editionKey);

} // namespace RegistryKeys
