#pragma once

#include "platform/processstamp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The record of one installation in progress: each effect the run has on the machine, in
// order. An effect writes its intent here before it acts and confirms it with what it made
// after; each change of the record is in the registry (written, flushed, renamed) before
// the run goes on. A run cut short (power loss, a crash, a kill) is taken back by the next
// start; a failed run takes itself back from the same record. The take-back undoes the
// effects newest first, each only where what is there now provably came from the run.
//
// One record at a time: a start finds any record left and finishes it (takes it back, or
// completes its commit) before anything else, and a new record is begun only where none
// is. The record names the process that owns it, so no start ever takes back a run that
// is still going.
class InstallJournal
{
public:
    // What a start found and did with a record left before it.
    enum class Recovery {
        Nothing, // no record
        Finished, // taken back (or its commit completed): the machine is as before
        Pending, // some of it could not be undone now: the record stays for the next start
        OwnedByLiveRun, // the process that owns it still runs
    };

    InstallJournal() = default;

    // Begins this run's record; false, with the reason, when a record is there already.
    static bool begin(const QString& editionKey, InstallJournal* journal, QString* error);
    // Finishes the record an earlier run left, if any.
    static Recovery recover(const QString& editionKey);

    bool isActive() const { return !key.isEmpty(); }
    // Effects recorded and not yet undone.
    int size() const { return effects.size(); }

    // Writes an effect's intent: its index, or -1 when the record could not be written.
    int announce(const QJsonObject& intent, QString* error);
    // Adds `fields` to the effect at `index` (its confirmation) and writes the record.
    bool confirm(int index, const QJsonObject& fields, QString* error);

    // Undoes the recorded effects, newest first. What cannot be undone keeps its record for
    // the next start; true when nothing is left and the record is gone.
    bool rollBack();
    // The run completed: what its effects only set aside (replaced files) goes, then the
    // record. A kill in between leaves a record the next start completes, never takes back.
    bool commit(QString* error);

    // The per-machine key that holds the record, and the value's name.
    static QString keyPath(const QString& editionKey);
    static const char* valueName();

private:
    InstallJournal(const QString& editionKey, const QJsonObject& record);
    bool save(QString* error) const;
    bool clear(QString* error);
    bool finishCommit();

    QString key;
    Platform::ProcessStamp owner;
    bool committing = false;
    QJsonArray effects;
};
