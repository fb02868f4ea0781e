// Records an Installer wrote before effects recorded their intent: each effect recorded once
// it had happened (a shortcut about to be replaced and registry values just before).
#include "engine/effectundo.h"

#include "engine/enginelog.h"
#include "engine/recordidentity.h"
#include "engine/registrykeys.h"
#include "platform/foldertree.h"
#include "platform/platform.h"
#include "platform/registryvalue.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace
{

QString pathOf(const QJsonObject& effect)
{
    return effect.value(QStringLiteral("path")).toString();
}

// The folder holding `path`, reached from the volume's root through no link.
Folder openParent(const QString& path, QString* name)
{
    // Splits the path into its last name, returned through `name`, and the folder above it; the
    // reason a failed open gives is dropped, so callers only test isOpen.
    const QFileInfo info(path);
    *name = info.fileName();
    QString error;
    return Platform::openFolderPath(info.absolutePath(), &error);
}

// Puts back a text registry value only while it still holds the run's "new" text; a value gone or
// changed since counts as undone and is left as it is.
bool undoTextValue(const QJsonObject& effect)
{
    const QString keyPath = effect.value(QStringLiteral("key")).toString();
    const QString name = effect.value(QStringLiteral("name")).toString();
    const Platform::RegistryValue now = Platform::readRegistryValueTyped(keyPath, name);
    if (!now.exists() || now.data.toString() != effect.value(QStringLiteral("new")).toString())
        return true;
    // With "had" set the old text is written back; otherwise a default-constructed RegistryValue
    // is written.
    const Platform::RegistryValue old = effect.value(QStringLiteral("had")).toBool()
        ? Platform::RegistryValue::text(effect.value(QStringLiteral("old")).toString())
        : Platform::RegistryValue();
    QString error;
    if (!Platform::writeRegistryValueTyped(keyPath, name, old, &error))
        return false;
    // The key may have been made for this value, so once the value is restored the key goes if
    // nothing is left in it.
    EffectUndo::removeKeyIfEmpty(keyPath);
    return true;
}

bool undoMade(const QJsonObject& effect, const QString& editionKey)
{
    QString name;
    const Folder parent = openParent(pathOf(effect), &name);
    FileIdentity found;
    // Nothing at the name, or a folder above it that cannot be reached, leaves nothing to undo.
    if (!parent.isOpen() || parent.kindOf(name, &found) == NodeKind::Missing)
        return true;
    const QString id = effect.value(QStringLiteral("id")).toString();
    const QString kind = effect.value(QStringLiteral("kind")).toString();
    // Announced and never confirmed: only an empty folder goes (a removal fails on any other).
    if (id.isEmpty()) {
        if (kind == QLatin1String("folder") || kind == QLatin1String("tree"))
            parent.remove(name, found);
        return true;
    }
    // A different identity means the name now holds something the run did not make; it is left and
    // counted as done.
    if (!found.matchesRecorded(identityFromText(id)))
        return true;
    const QString written = effect.value(QStringLiteral("written")).toString();
    // These records keep the write time as lastWritten divided by 1000000, so the current time is
    // cut the same way before comparing: 1234567890123 becomes "1234567".
    if (!written.isEmpty()
        && QString::number(parent.lastWritten(name) / 1000000) != written)
        return true; // written to since: the user's now
    QString error;
    if (kind == QLatin1String("tree")) {
        // A tree that the edition's registry still names as an install folder is kept; both paths
        // are compared cleaned and case-folded.
        for (const QString& registered : RegistryKeys::registeredInstallDirs(editionKey)) {
            if (QDir::cleanPath(Platform::fsPath(registered)).toCaseFolded()
                == QDir::cleanPath(pathOf(effect)).toCaseFolded())
                return true;
        }
        return Platform::removeTree(parent, name, found, &error);
    }
    // A folder that cannot be removed still counts as done; a file or link that cannot be removed
    // does not.
    return parent.remove(name, found) || kind == QLatin1String("folder");
}

bool undoReplacedLink(const QJsonObject& effect)
{
    QString name;
    const Folder parent = openParent(pathOf(effect), &name);
    QString error;
    // The shortcut is made again only while its name is free; anything there now is kept.
    if (!parent.isOpen() || parent.kindOf(name) != NodeKind::Missing)
        return true;
    return parent.makeLink(name, effect.value(QStringLiteral("target")).toString(), &error);
}

} // namespace

namespace EffectUndo
{

bool undoEarlierRecord(const QJsonObject& effect, const QString& editionKey)
{
    const QString kind = effect.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("registry"))
        return undoTextValue(effect);
    if (kind == QLatin1String("replacedLink"))
        return undoReplacedLink(effect);
    if (kind == QLatin1String("folder") || kind == QLatin1String("tree")
        || kind == QLatin1String("file") || kind == QLatin1String("link"))
        return undoMade(effect, editionKey);
    // An unknown kind is logged and reported as done, so it never holds up the take-back.
    qDebug() << "take-back: an effect of an unknown kind is left:" << kind;
    return true;
}

} // namespace EffectUndo
