#pragma once

#include "platform/folder.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The record of one installation in progress: what it is about to make and what the
// values and shortcuts it will replace were before. It is written to the registry before
// the installation writes anything, so a run cut short (power loss, a crash, a kill) is
// taken back by the next run; a failed run takes itself back from the same record.
class InstallJournal
{
public:
    InstallJournal() = default;
    explicit InstallJournal(const QString& editionKey);

    bool isActive() const { return !key.isEmpty(); }

    // Before anything is written: registry values the run may write, and shortcuts and
    // data items it may make or replace (folders before what goes into them).
    void rememberRegistryValue(const QString& keyPath, const QString& name);
    void rememberPath(const QString& path);
    // Folders made for the versioned folder, outermost first.
    void setCreatedFolders(const QStringList& folders);
    void setVersionedFolder(const QString& path, const Platform::FileIdentity& identity);

    bool save(QString* error);
    // Puts back every value, shortcut and data item as it was, removes the versioned
    // folder and the folders made for it, and ends the record.
    void rollBack();
    // The installation completed: nothing to take back any more.
    void clear();

    // Takes back a run that a previous Installer left unfinished, if any. Never removes
    // the folder that the registry names as the installation after the values are back.
    static void recover(const QString& editionKey);

    // The per-machine key that holds the record, and the value's name.
    static QString keyPath(const QString& editionKey);
    static const char* valueName();

private:
    explicit InstallJournal(const QString& editionKey, const QJsonObject& record);
    void restoreRegistry() const;
    void restorePaths() const;
    void removeVersionedFolder(const QStringList& registered) const;

    QString key;
    QJsonObject record;
};
