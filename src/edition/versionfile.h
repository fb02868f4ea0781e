#pragma once

#include <QString>

// The Installer's version text from the file at `path`: its UTF-8 content without double
// quotes, trimmed. It names the folder of the installed version, so a text that does not
// look like a version reads as none: empty.
QString readVersionFile(const QString& path);

// Letters, digits, ".", "-" and "_", at most 32 of them, and a valid folder name.
bool isVersionText(const QString& text);
