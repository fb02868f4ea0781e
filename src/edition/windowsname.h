#pragma once

#include <QString>

// Whether `part` can stand as one file or folder name on Windows and name exactly that
// file there. Refused: an empty name; "/", "\", ":", "<", ">", '"', "|", "?", "*" and
// control characters; a trailing dot or space (Windows drops them, so "a." and "a" are
// one file, and "." or ".." climb); device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
// COM and LPT with a superscript digit, CONIN$, CONOUT$), with any extension; more than
// 255 UTF-16 units. On refusal `reason`, when given, says why in words for the log.
bool isValidWindowsName(const QString& part, QString* reason = nullptr);
