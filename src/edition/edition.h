#pragma once

#include <QJsonObject>
#include <QString>

// One edition of the client: the six values of TS.ini or of the stored "info", and every
// name the Installer derives from them.
struct Edition {
    QString exe; // file name of the client executable
    QString name; // display name in Chinese
    QString nameEN; // display name in English
    QString third; // partner key; empty for the general edition
    QString mark; // channel mark sent with the report
    QString lang; // language code

    // TS.ini, GB2312, group [info]; missing keys read empty. A file that is no regular file
    // (a link, a pipe) or larger than 16 MiB reads as no values at all.
    static Edition fromEditionFile(const QString& path);
    // The stored "info": members that are missing or not strings read empty.
    static Edition fromJson(const QJsonObject& info);
    QJsonObject toJson() const;

    // English only for exactly "en_us" or "en_sea".
    bool isChinese() const;
    QString displayName(bool chinese) const;

    // The first key whose value cannot serve where the Installer puts it: `exe` and the
    // display name of the language are file names and needed; `third`, when set, is a folder
    // name. Empty when the edition can be installed; `reason` then stays untouched.
    QString unusableKey(bool chinese, QString* reason = nullptr) const;

    bool isBrimlo() const { return third == QLatin1String("Brimlo"); }
    // Names the Uninstall sub-key, the Settings key and the per-user data folder.
    QString editionKey() const;
    // Below the base folder: holds one folder per installed version.
    QString productFolder() const;
    // The default base folder's name below Program Files.
    QString programFilesFolder() const;
    QString shortcutFolder(bool chinese) const;
    // Empty for partners other than Brimlo, which show neither.
    QString publisher(bool chinese) const;
    QString aboutAddress() const;

    QString settingsKeyPath() const { return settingsKeyPath(editionKey()); }
    static QString settingsKeyPath(const QString& editionKey);
    // Without TS.ini only the Installer's folder tells which edition it repeats.
    static QString editionKeyOfInstallerFolder(const QString& appDir);
};
