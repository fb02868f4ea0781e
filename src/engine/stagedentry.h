#pragma once

#include "engine/journal.h"
#include "platform/folder.h"

#include <QJsonObject>
#include <QString>

// One name in a folder that a run fills: what it makes is made under a name of its own,
// recorded with its identity, and only then moved to the name, never over anything; what
// was at the name (a file or link) is first moved aside under a recorded name. Every
// change is in the journal before it happens, so a take-back can tell what is the run's.
class StagedEntry
{
public:
    // `what`: "folder", "tree" (removed with its contents), "file", "link", or "aside" for
    // an entry that only sets aside what is at `name`.
    StagedEntry(InstallJournal* journal, const Platform::Folder& parent, const QString& name,
        const QString& what);

    // Records the intent. With `replace`, a file or link at the name is to be set aside;
    // anything else there, or anything at all without `replace`, is `existed`, and nothing
    // is recorded.
    bool announce(bool replace, QString* error, bool* existed);
    QString stageName() const { return stage; }
    // Records the identity of what was made under stageName(), with `extra` fields.
    bool confirm(const Platform::FileIdentity& made, const QJsonObject& extra, QString* error);
    // Sets aside what was at the name and moves what was made there. On failure what was
    // made is removed and what was set aside is back; `existed` when something took the name
    // meanwhile.
    bool place(QString* error, bool* existed);
    // Removes what was made under stageName().
    void discardStage();

private:
    void putBack();

    InstallJournal* journal;
    const Platform::Folder& parent;
    QString name;
    QString what;
    QString stage;
    QString aside;
    Platform::FileIdentity oldIdentity;
    int index = -1;
};
