/*
 * Runs one staged change to a folder entry through three calls in order. announce looks at what is
 * at the name, picks random stage and aside names and journals the intent. confirm journals the
 * identity of what the caller made under the stage name. place renames the old entry aside and the
 * staged one onto the name. The calls share the two names, the old entry's identity and the
 * journal index.
 */
#include "engine/stagedentry.h"

#include "engine/faultpoint.h"
#include "engine/recordidentity.h"
#include "platform/foldertree.h"

#include <QRandomGenerator>

using Platform::FileIdentity;
using Platform::NodeKind;

namespace
{

// A name no one else has: the take-back may remove what it finds under it.
QString uniqueName(const QString& name)
{
    // The 64-bit random number in hex keeps two runs, or two entries of one run, from sharing a
    // name; the form is a dot, a tilde, hex digits, a tilde and the name.
    return QStringLiteral(".~%1~%2")
        .arg(QString::number(QRandomGenerator::system()->generate64(), 16), name);
}

} // namespace

// Only a reference to `parent` is kept, so that Folder must outlive the entry.
StagedEntry::StagedEntry(InstallJournal* journal, const Platform::Folder& parent,
    const QString& name, const QString& what)
    : journal(journal)
    , parent(parent)
    , name(name)
    , what(what)
{
}

bool StagedEntry::announce(bool replace, QString* error, bool* existed)
{
    *existed = false;
    const NodeKind kind = parent.kindOf(name, &oldIdentity);
    if (kind != NodeKind::Missing) {
        if (!replace || (kind != NodeKind::File && kind != NodeKind::Link)) {
            *existed = true;
            *error = QStringLiteral("something is in the way at ") + parent.childPath(name);
            return false;
        }
        aside = uniqueName(name);
    }
    QJsonObject intent { { QStringLiteral("kind"), QStringLiteral("entry") },
        { QStringLiteral("what"), what }, { QStringLiteral("dir"), parent.path() },
        { QStringLiteral("name"), name } };
    if (what != QLatin1String("aside")) {
        stage = uniqueName(name);
        intent.insert(QStringLiteral("stage"), stage);
    }
    if (!aside.isEmpty()) {
        intent.insert(QStringLiteral("aside"), aside);
        intent.insert(QStringLiteral("oldId"), identityText(oldIdentity));
    }
    index = journal->announce(intent, error);
    return index >= 0;
}

bool StagedEntry::confirm(const FileIdentity& made, const QJsonObject& extra, QString* error)
{
    QJsonObject fields = extra;
    fields.insert(QStringLiteral("id"), identityText(made));
    return journal->confirm(index, fields, error);
}

bool StagedEntry::place(QString* error, bool* existed)
{
    *existed = false;
    bool taken = false;
    if (!aside.isEmpty()) {
        FileIdentity now;
        parent.kindOf(name, &now);
        // The entry at the name must still be the one announce saw; otherwise nothing is moved and
        // the staged copy is removed.
        if (now != oldIdentity) {
            *error = QStringLiteral("changed meanwhile: ") + parent.childPath(name);
            discardStage();
            return false;
        }
        if (!parent.renameNew(name, aside, error, &taken)) {
            discardStage();
            return false;
        }
        FaultPoint::reach("after setting aside");
    }
    if (stage.isEmpty())
        return true;
    // If this rename fails, the set-aside entry goes back to the name, but only if the name is
    // still empty.
    if (!parent.renameNew(stage, name, error, &taken)) {
        discardStage();
        putBack();
        *existed = taken;
        return false;
    }
    FaultPoint::reach("after placing");
    return true;
}

void StagedEntry::discardStage()
{
    FileIdentity made;
    if (stage.isEmpty() || parent.kindOf(stage, &made) == NodeKind::Missing)
        return;
    QString ignored;
    if (what == QLatin1String("tree"))
        Platform::removeTree(parent, stage, made, &ignored);
    else
        parent.remove(stage, made);
}

void StagedEntry::putBack()
{
    bool taken = false;
    QString ignored;
    // Only when the name is empty, so an entry that took it meanwhile is never replaced by the
    // set-aside one.
    if (!aside.isEmpty() && parent.kindOf(name) == NodeKind::Missing)
        parent.renameNew(aside, name, &ignored, &taken);
}
