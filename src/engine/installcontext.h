#pragma once

#include "engine/installoptions.h"
#include "engine/journal.h"
#include "platform/folder.h"

#include <QString>

#include <atomic>

// What the steps of one installation share: the options, the journal every effect goes
// into, and the folders the run has made so far.
struct InstallContext {
    InstallOptions options;
    InstallJournal journal;
    QString productDir; // "\"-separated: the product's own folder below the base folder
    QString installDir; // "\"-separated: the versioned folder, once made
    Platform::Folder productFolder; // the product's own folder, held open: the grant's target
    Platform::Folder installFolder; // the versioned folder, this run's own, held open
    std::atomic<bool> cancelled { false }; // the session is ending, or the front-end is gone
    // What the versioned folder holds, as the run knows it without walking it: the payload's
    // bytes once unpacked, then what each placed file added or replaced.
    qint64 installedBytes = 0;

    QString editionKey() const { return options.edition.editionKey(); }
    QString clientPath() const { return installDir + QLatin1Char('\\') + options.edition.exe; }
    QString uninstallerPath() const { return installDir + QStringLiteral("\\uninstall.exe"); }
};

// One step's answer: whether it did its work, and if not, why (for the log).
struct StepOutcome {
    bool ok = true;
    QString cause;
    // What the user is told, when the step says it itself, and the silent run's exit code.
    QString chinese;
    QString english;
    int exitCode = 1;
    static StepOutcome failure(const QString& cause)
    {
        StepOutcome outcome;
        outcome.ok = false;
        outcome.cause = cause;
        return outcome;
    }
};

// A step of the installation. It records each effect in the context's journal as it has
// it, so that undoing the step is undoing its records; it never ends the process.
class InstallStep
{
public:
    virtual ~InstallStep() = default;
    virtual QString name() const = 0; // for the install log
    virtual StepOutcome perform(InstallContext& context) = 0;
};
