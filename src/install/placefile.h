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
