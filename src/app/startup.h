#pragma once

#include <QString>

// The base directory of an earlier installation, from the versioned directory
// stored in the registry: two levels up. An existing directory is resolved on
// disk (absolute, "/" separators); otherwise two "\"-separated parts are
// dropped, and fewer than two parts leave nothing to reinstall into.
QString installBaseDirectory(const QString& storedDir);

// The product folder of an earlier installation: the folder of the versioned directory
// stored in the registry, where the client runs from ("/" separators). Empty when nothing
// is stored.
QString installedClientFolder(const QString& storedDir);

// Qt draws every window at the screen's scale itself, sharp at 125 % and 150 %
// too: the factor is passed on unrounded. Must run before the application object.
void enableHighDpiScaling();
