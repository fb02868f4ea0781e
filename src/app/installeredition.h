#pragma once

#include "edition/edition.h"

#include <QString>

// The edition this run installs and where it came from: TS.ini beside the Installer, or,
// without it, the registry entries of the earlier installation that the Installer's own
// folder names.
class InstallerEdition
{
public:
    static InstallerEdition load(const QString& appDir);

    // False without TS.ini when there is no earlier installation to repeat.
    bool isFound() const { return found; }
    const Edition& edition() const { return current; }
    // The key the edition's values were looked up under (the Settings key's edition part).
    QString settingsEditionKey() const { return editionKey; }
    // A value the earlier installation left in the client's settings; empty when none.
    QString storedValue(const QString& name) const;

    // `third` of the TS.ini beside the Installer as it is now; empty without the file.
    static QString thirdOfEditionFile(const QString& appDir);

    // The Installer's own directory. Tests point it at a sandbox folder.
    static QString applicationDir();
    static void setApplicationDirForTesting(const QString& dir);

private:
    Edition current;
    QString editionKey;
    bool found = false;
};
