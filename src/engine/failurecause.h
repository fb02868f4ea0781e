#pragma once

#include "extract/extract.h"

#include <QString>

// One short line for the user on why the payload could not be unpacked, in the
// window's language: no payload, a damaged archive or entry, a file that could
// not be written (with the system's own reason: a full disk, a file in use).
QString failureCause(const ExtractionOutcome& outcome, bool chinese);
