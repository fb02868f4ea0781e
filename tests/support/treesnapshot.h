#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <sys/types.h>

// Everything below `dir`, links not followed: relative path -> content,
// "<dir>", "-> target" for a link, or "<unreadable>". Two snapshots compare
// equal only when nothing below `dir` was added, removed or changed.
QMap<QString, QByteArray> snapshotTree(const QString& dir);

// The permission bits of `path` itself, links not followed; -1 when it is not there.
mode_t modeOf(const QString& path);
