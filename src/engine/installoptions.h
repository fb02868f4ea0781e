#pragma once

#include "edition/edition.h"

#include <QString>

// Everything one installation is asked to do, fixed before it starts: a front-end fills it
// in from its controls or from the command line.
struct InstallOptions {
    Edition edition; // its `name` is the display name in the chosen language
    bool chinese = true;
    QString appDir; // the Installer's own folder: files.zip, runtime files, SPCache, TS.ico
    QString baseDir; // "\"-separated, as the folder field gives it
    QString version; // names the versioned folder
    bool startMenu = true;
    bool autoRun = true;
    int extractWorkers = 0; // 0: the extraction's own default
    bool allUsers = false; // shortcuts on every user's desktop and start menu
};
