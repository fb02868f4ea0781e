#pragma once

#include <QString>

struct Edition;

// Refusals that stop the Installer before it installs anything; the caller ends with
// exit code 1 when they return true.

// When the edition cannot be installed: logs why and tells the user which key is at fault.
bool refuseUnusableEdition(const Edition& edition, bool chinese);

// The default base folder below PROGRAMFILES, or, when PROGRAMFILES is unset or no usable
// absolute folder, an empty text after telling the user.
QString defaultBaseFolderOrRefuse(const Edition& edition, bool chinese);

// The default base folder below PROGRAMFILES; empty when PROGRAMFILES is unset or no usable
// absolute folder.
QString defaultBaseFolder(const Edition& edition);
