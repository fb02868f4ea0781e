#pragma once

#include "platform/folder.h"

#include <QString>

// Copies the file at `source` into `folder` as `name`, with the source's permissions. With
// `replace`, a file already there is replaced only once the copy is whole: the copy is
// written beside it and renamed over it. Without, a file already there is kept. Nothing is
// reached through a link. False with the reason when the copy could not be made.
bool placeFile(const QString& source, const Platform::Folder& folder, const QString& name,
    bool replace, QString* error);

// Opens the folder `name` in `parent`, making it when missing; a link there is an error.
Platform::Folder openOrMakeFolder(
    const Platform::Folder& parent, const QString& name, QString* error);

// Removes the folder `name` in `parent` with everything in it, when it is still the folder
// with `identity` (any folder when `identity` is not valid). Links inside are removed as
// links, never followed. False with the reason when something could not be removed.
bool removeFolderTree(const Platform::Folder& parent, const QString& name,
    const Platform::FileIdentity& identity, QString* error);
