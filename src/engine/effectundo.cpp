/*
 * Sends each recorded effect to the undo for its "kind": entries, values and grants have their
 * own, and any other kind is treated as an earlier record. Only entries need finishing once a run
 * commits; every other kind reports done at once.
 */
#include "engine/effectundo.h"

#include "engine/enginelog.h"
#include "engine/faultpoint.h"
#include "engine/recordidentity.h"
#include "engine/registrykeys.h"
#include "platform/foldertree.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScopedPointer>
#include <QSettings>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace EffectUndo
{

void removeKeyIfEmpty(const QString& keyPath)
{
    // Splits at the last backslash: HKEY_CURRENT_USER\Software\App gives the parent
    // HKEY_CURRENT_USER\Software and the child App; a path with no backslash, or only a leading
    // one, is left alone.
    const int cut = keyPath.lastIndexOf(QLatin1Char('\\'));
    if (cut <= 0)
        return;
    QScopedPointer<QSettings> parent(Platform::openRegistryKey(keyPath.left(cut)));
    const QString child = keyPath.mid(cut + 1);
    parent->beginGroup(child);
    const bool empty = parent->childKeys().isEmpty() && parent->childGroups().isEmpty();
    parent->endGroup();
    // The child is removed only when it holds nothing and also exists as a subkey, matched
    // ignoring case.
    if (empty && parent->childGroups().contains(child, Qt::CaseInsensitive)) {
        parent->remove(child);
        parent->sync();
    }
}

bool undo(const QJsonObject& effect, const QString& editionKey, const QJsonArray& left)
{
    const QString kind = effect.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("entry"))
        return undoEntry(effect, left);
    if (kind == QLatin1String("values"))
        return undoValues(effect);
    if (kind == QLatin1String("grant"))
        return undoGrant(effect);
    return undoEarlierRecord(effect, editionKey);
}

bool finish(const QJsonObject& effect)
{
    return effect.value(QStringLiteral("kind")).toString() != QLatin1String("entry")
        || finishEntry(effect);
}

} // namespace EffectUndo
