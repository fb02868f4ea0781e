// What every system's folder handle shares: ownership of the handle moves, never copies.
#include "platform/folder.h"

#include <utility>

namespace Platform
{

Folder::~Folder()
{
    close();
}

Folder::Folder(Folder&& other) noexcept
    : folderPath(std::move(other.folderPath))
    , id(other.id)
    , native(other.native)
{
    other.native = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        close();
        folderPath = std::move(other.folderPath);
        id = other.id;
        native = other.native;
        other.native = -1;
    }
    return *this;
}

Folder Folder::adopt(std::intptr_t native, const QString& path, const FileIdentity& identity)
{
    Folder folder;
    folder.native = native;
    folder.folderPath = path;
    folder.id = identity;
    return folder;
}

bool Folder::isOpen() const
{
    return native != -1;
}

} // namespace Platform
