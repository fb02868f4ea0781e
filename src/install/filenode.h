#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// What unpacking finds on the disk; the extractor and its writer thread both ask.
namespace extraction
{

inline std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::u8path(path.toStdString());
}

enum class Node { Missing, File, Directory, Other };

// Looks at the path itself, never through a link: links, junctions and devices are Other.
inline Node nodeAt(const QString& path)
{
    std::error_code error;
    switch (std::filesystem::symlink_status(nativePath(path), error).type()) {
    case std::filesystem::file_type::not_found:
        return Node::Missing;
    case std::filesystem::file_type::regular:
        return Node::File;
    case std::filesystem::file_type::directory:
        return Node::Directory;
    default:
        return Node::Other;
    }
}

inline QString inTheWay(Node node, const QString& where)
{
    switch (node) {
    case Node::File:
        return QStringLiteral("a file is in the way at ") + where;
    case Node::Directory:
        return QStringLiteral("a directory is in the way at ") + where;
    default:
        return QStringLiteral("a link or special file is in the way at ") + where;
    }
}

} // namespace extraction
