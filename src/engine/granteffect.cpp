// Full control for Everyone on the product's folder, its access before recorded.
#include "engine/effects.h"

#include "engine/effectundo.h"
#include "engine/enginelog.h"
#include "engine/faultpoint.h"
#include "engine/recordidentity.h"
#include "platform/foldertree.h"

#include <QDebug>

using Platform::Folder;
using Platform::NodeKind;

namespace Effects
{

bool grantEveryone(InstallJournal* journal, const Folder& folder, QString* error)
{
    const QString before = folder.accessText();
    // Empty access text means the old permissions could not be read, and without them the grant
    // could not be taken back, so nothing is recorded or changed.
    if (before.isEmpty()) {
        *error = QStringLiteral("cannot read the permissions of ") + folder.path();
        return false;
    }
    // Announced with the folder's old access and identity before the change, so a run cut short
    // after the grant still knows what to restore and on which folder.
    const int index = journal->announce({ { QStringLiteral("kind"), QStringLiteral("grant") },
                                            { QStringLiteral("dir"), folder.path() },
                                            { QStringLiteral("id"), identityText(folder.identity()) },
                                            { QStringLiteral("old"), before } },
        error);
    return index >= 0 && folder.grantEveryone(error)
        && journal->confirm(index, { { QStringLiteral("granted"), true } }, error);
}

} // namespace Effects

namespace EffectUndo
{

bool undoGrant(const QJsonObject& effect)
{
    QString error;
    const Folder folder
        = Platform::openFolderPath(effect.value(QStringLiteral("dir")).toString(), &error);
    const QString old = effect.value(QStringLiteral("old")).toString();
    // Nothing to take back counts as done: the folder cannot be opened, the folder at the path is
    // not the one recorded, or its access already is the recorded one.
    if (!folder.isOpen()
        || !folder.identity().matchesRecorded(
            identityFromText(effect.value(QStringLiteral("id")).toString()))
        || folder.accessText() == old)
        return true;
    if (!FaultPoint::undoFails("a grant") && folder.restoreAccess(old, &error)) {
        EngineLog::write(QStringLiteral("take-back: restored the permissions of ") + folder.path());
        return true;
    }
    qDebug() << "take-back:" << error;
    return false;
}

} // namespace EffectUndo
