#pragma once

// Numbered points in the installation's effects and their take-back where a test can stop
// the run, to prove that a run cut short anywhere is taken back exactly.
//
// INSTALLER_FAULT_POINT=N ends the process with SIGKILL (on Windows TerminateProcess) at
// the N-th point it reaches, counting from 1. INSTALLER_FAULT_UNDO=N makes the N-th undo
// of an effect fail as an I/O error would, INSTALLER_FAULT_FLUSH=1 the flush of the volume.
// Without either nothing happens at all. Each
// point reached is written to the debug log with its number, so a test learns how many
// points a run has.
namespace FaultPoint
{

// A point between two changes to the machine; `where` names it for the log.
void reach(const char* where);

// Whether the undo about to be tried is to fail.
bool undoFails(const char* where);

// Whether the volume's flush is to answer with an I/O error (INSTALLER_FAULT_FLUSH=1).
bool flushFails();

} // namespace FaultPoint
