#pragma once

#include "app/runoptions.h"

struct InstallOptions;

// How the window's two options start. A fresh installation has both on; a reinstall
// starts as the earlier installation left them, so that what the user turned off stays
// off. The command line's switches win over both.
struct InstallChoices {
    bool startMenu = true;
    bool autoStart = true;
};

// What an earlier installation left: whether there is one, its Run value, its start-menu
// shortcut.
struct EarlierInstallation {
    bool exists = false;
    bool hasRunValue = false;
    bool hasStartShortcut = false;
};

InstallChoices startingChoices(const EarlierInstallation& earlier, const RunOptions& options);

// Looks up what an earlier installation of `options`' edition left (its name being the
// display name in the run's language).
EarlierInstallation findEarlierInstallation(const InstallOptions& options);
