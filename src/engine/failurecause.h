#pragma once

#include "extract/extract.h"

#include <QString>

// One short line for the user on why the payload could not be unpacked, in the
// window's language: no payload, a damaged archive or entry, a file that could
// not be written (with the system's own reason: a full disk, a file in use).
QString failureCause(const ExtractionOutcome& outcome, bool chinese);

// What kind of failure stopped the unpacking: it picks the headline the user reads and
// the exit code a deployment tool acts on.
enum class FailureKind {
    payloadMissing, // files.zip is not beside the Installer
    payloadDamaged, // the archive or an entry cannot be read as written
    diskFull, // a write failed because the volume is full
    notWritten, // a file or folder could not be written for another reason
};
FailureKind failureKind(const ExtractionOutcome& outcome);

// The first line of the failure message, in the window's language.
QString failureHeadline(FailureKind kind, bool chinese);
int exitCodeFor(FailureKind kind);
