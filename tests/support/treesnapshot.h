#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Everything below `dir`, links not followed: relative path -> content,
// "<dir>", "-> target" for a link, or "<unreadable>". Two snapshots compare
// equal only when nothing below `dir` was added, removed or changed.
QMap<QString, QByteArray> snapshotTree(const QString& dir);
