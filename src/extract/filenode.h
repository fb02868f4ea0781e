#pragma once

#include "platform/folder.h"

#include <QString>

// What unpacking finds on the disk where it wants to write; the extractor and its
// writer thread both ask.
namespace extraction
{

using Platform::NodeKind;

inline QString inTheWay(NodeKind node, const QString& where)
{
    switch (node) {
    case NodeKind::File:
        return QStringLiteral("a file is in the way at ") + where;
    case NodeKind::Directory:
        return QStringLiteral("a directory is in the way at ") + where;
    default:
        return QStringLiteral("a link or special file is in the way at ") + where;
    }
}

} // namespace extraction
