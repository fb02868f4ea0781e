// Taking back what a StagedEntry recorded: what was made (under its own name, or moved to
// its name), and what was set aside.
#include "engine/effectundo.h"

#include "engine/enginelog.h"
#include "engine/faultpoint.h"
#include "engine/recordidentity.h"
#include "platform/foldertree.h"

#include <QDebug>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace
{

QString field(const QJsonObject& effect, const char* name)
{
    return effect.value(QLatin1String(name)).toString();
}

// Whether an effect still recorded lies in the folder `path` or below it.
bool anythingLeftBelow(const QString& path, const QJsonArray& left)
{
    for (const QJsonValue& effect : left) {
        const QString dir = field(effect.toObject(), "dir");
        if (dir == path || dir.startsWith(path + QLatin1Char('/'))
            || dir.startsWith(path + QLatin1Char('\\')))
            return true;
    }
    return false;
}

bool removeOne(const Folder& parent, const QString& name, const FileIdentity& found,
    const QString& what, QString* error)
{
    if (what == QLatin1String("tree"))
        return Platform::removeTree(parent, name, found, error);
    if (parent.remove(name, found))
        return true;
    *error = QStringLiteral("cannot remove ") + parent.childPath(name);
    return false;
}

// What was made and never moved to its name: its name is the run's own, so whatever is
// under it came from the run (when the identity was recorded, it must match as well).
bool undoStaged(const Folder& parent, const QJsonObject& effect, const FileIdentity& made)
{
    const QString stage = field(effect, "stage");
    FileIdentity found;
    if (stage.isEmpty() || parent.kindOf(stage, &found) == NodeKind::Missing)
        return true;
    if (made.isValid() && !found.matchesRecorded(made))
        return true;
    QString error;
    if (removeOne(parent, stage, found, field(effect, "what"), &error))
        return true;
    // A folder that was never in place holds nothing of anyone's but the run's own.
    qDebug() << "take-back:" << error;
    return false;
}

// What was moved to its name, while it is still what the run made.
bool undoPlaced(const Folder& parent, const QJsonObject& effect, const FileIdentity& made,
    const QJsonArray& left)
{
    const QString name = field(effect, "name");
    const QString what = field(effect, "what");
    FileIdentity found;
    if (!made.isValid() || parent.kindOf(name, &found) == NodeKind::Missing)
        return true;
    if (!found.matchesRecorded(made)) {
        // Without a birth time a file number alone cannot tell the run's file from a later
        // one, nor survive a remount: whatever is there now is left alone.
        if (made.birth == 0 && found.index == made.index)
            EngineLog::write(QStringLiteral("take-back: kept %1, it cannot be told from "
                                            "the file the run made")
                                 .arg(parent.childPath(name)));
        return true;
    }
    const QString written = field(effect, "written");
    if (!written.isEmpty() && QString::number(parent.lastWritten(name)) != written) {
        EngineLog::write(QStringLiteral("take-back: kept %1, written to since")
                             .arg(parent.childPath(name)));
        return true;
    }
    QString error;
    if (removeOne(parent, name, found, what, &error)) {
        EngineLog::write(QStringLiteral("take-back: removed ") + parent.childPath(name));
        return true;
    }
    const Folder folder = what == QLatin1String("folder") ? parent.openFolder(name, &error) : Folder();
    if (folder.isOpen() && !folder.entryNames().isEmpty()) {
        // Kept for what the run still has in it; anything else in it is someone else's.
        if (anythingLeftBelow(parent.childPath(name), left))
            return false;
        qDebug() << "take-back: kept, no longer empty:" << parent.childPath(name);
        return true;
    }
    qDebug() << "take-back:" << error;
    return false;
}

// What was set aside goes back to its name, once nothing of the run's is there.
bool putBackAside(const Folder& parent, const QJsonObject& effect)
{
    const QString aside = field(effect, "aside");
    const QString name = field(effect, "name");
    const FileIdentity old = identityFromText(field(effect, "oldId"));
    FileIdentity found;
    if (aside.isEmpty() || parent.kindOf(aside, &found) == NodeKind::Missing
        || (old.isValid() && !found.matchesRecorded(old)))
        return true;
    if (parent.kindOf(name) != NodeKind::Missing) {
        EngineLog::write(QStringLiteral("take-back: %1 is taken again; what was there is kept "
                                        "as %2")
                             .arg(parent.childPath(name), parent.childPath(aside)));
        return true;
    }
    QString error;
    bool taken = false;
    if (parent.renameNew(aside, name, &error, &taken)) {
        EngineLog::write(QStringLiteral("take-back: put back ") + parent.childPath(name));
        return true;
    }
    qDebug() << "take-back:" << error;
    return taken;
}

} // namespace

namespace EffectUndo
{

bool undoEntry(const QJsonObject& effect, const QJsonArray& left)
{
    QString error;
    bool missing = false;
    const Folder parent = Platform::openFolderPath(field(effect, "dir"), &error, &missing);
    if (!parent.isOpen()) {
        // Gone, or reachable only through a link now: nothing there is the run's to touch.
        if (!missing)
            EngineLog::write(QStringLiteral("take-back: left alone, %1").arg(error));
        return true;
    }
    if (FaultPoint::undoFails("an entry"))
        return false;
    const FileIdentity made = identityFromText(field(effect, "id"));
    const bool staged = undoStaged(parent, effect, made);
    const bool placed = undoPlaced(parent, effect, made, left);
    return staged && placed && putBackAside(parent, effect);
}

bool finishEntry(const QJsonObject& effect)
{
    const QString aside = field(effect, "aside");
    if (aside.isEmpty())
        return true;
    QString error;
    const Folder parent = Platform::openFolderPath(field(effect, "dir"), &error);
    const FileIdentity old = identityFromText(field(effect, "oldId"));
    FileIdentity found;
    if (!parent.isOpen() || parent.kindOf(aside, &found) == NodeKind::Missing
        || (old.isValid() && !found.matchesRecorded(old)))
        return true;
    FaultPoint::reach("before removing what was set aside");
    return parent.remove(aside, found);
}

} // namespace EffectUndo
