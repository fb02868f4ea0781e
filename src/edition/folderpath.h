#pragma once

#include <QString>

// `path` without trailing separators ("\" or "/") when it can hold an installation: absolute,
// not a drive, network share or file-system root, and with no part of only dots and spaces
// ("..", and what Windows trims to it). Otherwise empty.
QString usableAbsoluteFolder(const QString& path);
