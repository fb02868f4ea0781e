#pragma once

#include <QString>

// The Installer's version text from the file at `path`: its UTF-8 content without double
// quotes, trimmed. It names the folder of the installed version, so a text that does not
// look like a version reads as none: empty.
QString readVersionFile(const QString& path);

// Letters, digits, ".", "-" and "_", at most 32 of them, and a valid folder name.
bool isVersionText(const QString& text);

// The Installer's version text from the file "version" beside the Installer in `appDir`,
// which ships with the payload it names; when that has none, from the one in the working
// directory. A stray "version" where a script happens to run must not rename the folder
// and the programs-list entry of what is installed. `from` names the file it came from.
QString readInstallerVersion(const QString& appDir, QString* from = nullptr);
