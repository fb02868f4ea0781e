// Changes inside the run's own versioned folder. The folder is recorded with its identity
// when it is made and a take-back removes it whole, so these record nothing.
#include "engine/effects.h"

#include "engine/placefile.h"
#include "platform/foldertree.h"

namespace Effects
{

bool placeInOwnTree(
    QFile* source, const Folder& folder, const QString& name, bool replace, QString* error)
{
    return placeFile(source, folder, name, replace, error);
}

bool renameInOwnTree(const Folder& folder, const QString& from, const QString& to, QString* error)
{
    return folder.rename(from, to, error);
}

bool grantOwnTree(const Folder& folder, QString* error)
{
    return Platform::grantEveryoneTree(folder, error);
}

} // namespace Effects
