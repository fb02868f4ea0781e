// What every system's folder handle shares: ownership of the handle moves, never copies.
#include "platform/folder.h"

#include <utility>

namespace Platform
{

Folder::~Folder()
{
    // Runs close() in every state; a moved-from Folder holds native -1.
    close();
}

Folder::Folder(Folder&& other) noexcept
    : folderPath(std::move(other.folderPath))
    , id(other.id)
    , native(other.native)
{
    // Leaving -1 behind makes the source report not open, so the handle has a single holder.
    other.native = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    // Without this test, a self-move would close the handle and then copy back its stale value.
    if (this != &other) {
        close();
        folderPath = std::move(other.folderPath);
        id = other.id;
        native = other.native;
        other.native = -1;
    }
    return *this;
}

// Takes the handle, path and identity as given; nothing is checked here.
Folder Folder::adopt(std::intptr_t native, const QString& path, const FileIdentity& identity)
{
    Folder folder;
    folder.native = native;
    folder.folderPath = path;
    folder.id = identity;
    return folder;
}

QStringList Folder::entryNames() const
{
    QStringList names;
    for (const FolderEntry& entry : entries())
        names.append(entry.name);
    return names;
}

Folder Folder::makeFolder(const QString& name, bool isPrivate, QString* error, bool* existed) const
{
    return makeFolder(
        name, isPrivate ? FolderAccess::Private : FolderAccess::Shared, error, existed);
}

bool Folder::isOpen() const
{
    return native != -1;
}

bool Folder::accepts(const QString& name) const
{
    // Example: "a.txt" and "..." pass, while "", ".", "..", "a/b", "a\b" and any name with a NUL
    // fail, as does every name on a closed Folder.
    return isOpen() && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

bool Folder::mayRename(const QString& from, const QString& to, QString* error) const
{
    if (!accepts(from) || !accepts(to)) {
        *error = QStringLiteral("not a file name: ") + to;
        return false;
    }
    // A file at `to` passes, so the rename may replace it; a missing `to` passes too.
    if (kindOf(to) == NodeKind::Directory) {
        *error = QStringLiteral("a directory is in the way at ") + childPath(to);
        return false;
    }
    return true;
}

} // namespace Platform
