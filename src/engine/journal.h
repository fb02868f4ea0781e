#pragma once

#include "platform/folder.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The record of one installation in progress: each effect the run has had on the machine,
// in order, with the identity of what it made. A record is in the registry (written,
// flushed, renamed) before the next effect starts, so a run cut short (power loss, a
// crash, a kill) is taken back by the next start; a failed run takes itself back from
// the same record. The take-back undoes exactly the recorded effects, newest first, and
// only where what is there now is still what the run made.
class InstallJournal
{
public:
    InstallJournal() = default;
    explicit InstallJournal(const QString& editionKey);

    bool isActive() const { return !key.isEmpty(); }
    bool isEmpty() const { return effects.isEmpty(); }

    // After the effect: a folder this run made where nothing was (removed again only while
    // empty), the versioned folder (removed with everything in it), a file this run made,
    // a shortcut it made.
    // A folder is announced before it is made and confirmed with its identity after: killed
    // in between, the take-back removes only an empty folder at that path.
    bool announceFolder(const QString& path, bool withContents, QString* error);
    bool confirmFolder(const Platform::FileIdentity& identity, QString* error);
    bool forgetFolder(QString* error); // the announced folder was not made after all
    bool recordFile(const QString& path, const Platform::FileIdentity& identity, QString* error);
    bool recordLink(const QString& path, const Platform::FileIdentity& identity, QString* error);
    // Before the effect, because undoing it is harmless when it never happened: a shortcut
    // about to be removed and where it pointed; registry values about to be written to one
    // key, all in one save (each one's old value is put back only while it still holds the
    // new one, so a value the run never came to write keeps what it held).
    bool recordReplacedLink(const QString& path, const QString& target, QString* error);
    bool recordRegistryValues(
        const QString& keyPath, const QList<QPair<QString, QString>>& newValues, QString* error);

    // Undoes the recorded effects, newest first. An effect that cannot be undone keeps its
    // record for the next start; true when nothing is left to undo and the record is gone.
    bool rollBack();
    // The installation completed: nothing to take back any more.
    bool clear(QString* error = nullptr);

    // Takes back a run that a previous Installer left unfinished, if any. False when some of
    // it could not be undone (the record stays for the next start).
    static bool recover(const QString& editionKey);

    // The per-machine key that holds the record, and the value's name.
    static QString keyPath(const QString& editionKey);
    static const char* valueName();

private:
    InstallJournal(const QString& editionKey, const QJsonArray& effects);
    bool append(const QJsonObject& effect, QString* error);
    bool save(QString* error) const;

    QString key;
    QJsonArray effects;
};
