#pragma once

#include "app/runoptions.h"

// Reading one switch of the command line into RunOptions.
namespace Switches
{

// "/NAME", "-NAME" and "--NAME" alike as "/NAME"; anything else unchanged.
QString normalized(const QString& argument);

// Whether `argument` asks for an unattended run in any installer's words (/S, /quiet,
// /qn, --silent, ...): a command line refused for another reason still shows no dialog.
bool looksSilent(const QString& argument);

// Reads the switch `argument` (normalized) into `options`. A folder switch leaves its
// value in `folder` and sets `isFolder`; /LOG without a value sets `wantsLogFile`, so
// that a following word is the file (as MSI's /log <file>). Returns why the switch is
// refused, empty when it is not.
QString read(const QString& argument, RunOptions* options, QString* folder, bool* isFolder,
    bool* wantsLogFile);

// A value as a script may have quoted it: surrounding quotes, or the one a backslash
// before the closing quote left at its end, are not part of it.
QString unquoted(const QString& value);

// Why `folder` (from /D=) cannot be the base folder; empty when it can.
QString folderProblem(const QString& folder);

} // namespace Switches
