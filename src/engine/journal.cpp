#include "engine/journal.h"

#include "app/installlog.h"

#include "platform/foldertree.h"
#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopedPointer>
#include <QSettings>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace
{

const char journalValue[] = "PendingInstall";

QString identityText(const FileIdentity& identity)
{
    return QStringLiteral("%1:%2:%3").arg(identity.volume).arg(identity.index).arg(identity.birth);
}

FileIdentity identityOf(const QJsonObject& effect)
{
    FileIdentity identity;
    const QStringList parts = effect.value(QStringLiteral("id")).toString().split(QLatin1Char(':'));
    if (parts.size() == 3) {
        identity.volume = parts.at(0).toULongLong();
        identity.index = parts.at(1).toULongLong();
        identity.birth = parts.at(2).toULongLong();
    }
    return identity;
}

QString pathOf(const QJsonObject& effect)
{
    return effect.value(QStringLiteral("path")).toString();
}

// Removes a key that holds nothing any more, so a taken-back run leaves no empty key.
void removeKeyIfEmpty(const QString& keyPath)
{
    const int cut = keyPath.lastIndexOf(QLatin1Char('\\'));
    if (cut <= 0)
        return;
    QScopedPointer<QSettings> parent(Platform::openRegistryKey(keyPath.left(cut)));
    const QString child = keyPath.mid(cut + 1);
    parent->beginGroup(child);
    const bool empty = parent->childKeys().isEmpty() && parent->childGroups().isEmpty();
    parent->endGroup();
    if (empty && parent->childGroups().contains(child, Qt::CaseInsensitive)) {
        parent->remove(child);
        parent->sync();
    }
}

QString comparable(const QString& path)
{
    return QDir::cleanPath(Platform::fsPath(path)).toCaseFolded();
}

// The folder that holds `path`, opened; the name within it in `name`.
Folder openParent(const QString& path, QString* name)
{
    const QFileInfo info(path);
    *name = info.fileName();
    QString error;
    return Folder::open(info.absolutePath(), &error);
}

// Each undo answers whether nothing of the effect is left to undo.

bool undoRegistryValue(const QJsonObject& effect)
{
    const QString keyPath = effect.value(QStringLiteral("key")).toString();
    const QString name = effect.value(QStringLiteral("name")).toString();
    const QVariant now = Platform::readRegistryValue(keyPath, name);
    // Changed since by someone else, or never written: not ours to put back.
    if (!now.isValid() || now.toString() != effect.value(QStringLiteral("new")).toString())
        return true;
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath));
    if (effect.value(QStringLiteral("had")).toBool())
        settings->setValue(name, effect.value(QStringLiteral("old")).toString());
    else
        settings->remove(name);
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        qDebug() << "take-back: cannot restore" << keyPath << name;
        return false;
    }
    settings.reset();
    InstallLog::write(QStringLiteral("take-back: %1 registry value %2\\%3")
                          .arg(effect.value(QStringLiteral("had")).toBool()
                                  ? QStringLiteral("restored")
                                  : QStringLiteral("removed"),
                              keyPath, name));
    removeKeyIfEmpty(keyPath);
    return true;
}

bool isEmptyFolder(const Folder& parent, const QString& name)
{
    QString error;
    const Folder folder = parent.openFolder(name, &error);
    return folder.isOpen() && folder.entryNames().isEmpty();
}

// A file, link or empty folder this run made, if it is still the one it made. A folder
// announced but never confirmed goes only when it is an empty folder.
bool undoMade(const QJsonObject& effect)
{
    QString name;
    const Folder parent = openParent(pathOf(effect), &name);
    FileIdentity found;
    const NodeKind kind = parent.isOpen() ? parent.kindOf(name, &found) : NodeKind::Missing;
    const bool confirmed = effect.contains(QStringLiteral("id"));
    if (!confirmed && (kind != NodeKind::Directory || !isEmptyFolder(parent, name)))
        return true;
    if (kind == NodeKind::Missing || (confirmed && found != identityOf(effect)))
        return true;
    if (effect.contains(QStringLiteral("written"))
        && QString::number(QFileInfo(pathOf(effect)).lastModified().toMSecsSinceEpoch())
            != effect.value(QStringLiteral("written")).toString())
        return true;
    if (parent.remove(name, found)) {
        InstallLog::write(QStringLiteral("take-back: removed ") + pathOf(effect));
        return true;
    }
    // A folder someone has put things into since is theirs now.
    if (kind == NodeKind::Directory && !isEmptyFolder(parent, name)) {
        qDebug() << "take-back: kept, no longer empty:" << pathOf(effect);
        return true;
    }
    qDebug() << "take-back: cannot remove" << pathOf(effect);
    return false;
}

bool undoReplacedLink(const QJsonObject& effect)
{
    const QString path = pathOf(effect);
    QString name;
    const Folder parent = openParent(path, &name);
    // Something put there since, by this run or another, is left alone.
    if (!parent.isOpen() || parent.kindOf(name) != NodeKind::Missing)
        return true;
    if (QFile::link(effect.value(QStringLiteral("target")).toString(), path)) {
        InstallLog::write(QStringLiteral("take-back: put back the shortcut ") + path);
        return true;
    }
    qDebug() << "take-back: cannot put back the shortcut" << path;
    return false;
}

bool undoTree(const QJsonObject& effect, const QString& editionKey)
{
    const QString folder = pathOf(effect);
    // Whatever the registry names now is an installation of its own, never ours to remove.
    for (const QString& registered : RegistryKeys::registeredInstallDirs(editionKey)) {
        if (!registered.isEmpty() && comparable(registered) == comparable(folder))
            return true;
    }
    QString name;
    const Folder parent = openParent(folder, &name);
    QString error;
    if (!parent.isOpen())
        return true;
    if (Platform::removeTree(parent, name, identityOf(effect), &error)) {
        InstallLog::write(QStringLiteral("take-back: removed the folder ") + folder
            + QStringLiteral(" and everything in it"));
        return true;
    }
    qDebug() << "take-back:" << error;
    return false;
}

bool undo(const QJsonObject& effect, const QString& editionKey)
{
    const QString kind = effect.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("registry"))
        return undoRegistryValue(effect);
    if (kind == QLatin1String("replacedLink"))
        return undoReplacedLink(effect);
    if (kind == QLatin1String("tree") && effect.contains(QStringLiteral("id")))
        return undoTree(effect, editionKey);
    return undoMade(effect);
}

QJsonObject madeEffect(const char* kind, const QString& path, const FileIdentity& identity)
{
    return { { QStringLiteral("kind"), QLatin1String(kind) }, { QStringLiteral("path"), path },
        { QStringLiteral("id"), identityText(identity) } };
}

} // namespace

InstallJournal::InstallJournal(const QString& editionKey)
    : key(editionKey)
{
}

InstallJournal::InstallJournal(const QString& editionKey, const QJsonArray& effects)
    : key(editionKey)
    , effects(effects)
{
}

QString InstallJournal::keyPath(const QString& editionKey)
{
    return RegistryKeys::company(editionKey);
}

const char* InstallJournal::valueName()
{
    return journalValue;
}

bool InstallJournal::announceFolder(const QString& path, bool withContents, QString* error)
{
    return append({ { QStringLiteral("kind"),
                        withContents ? QStringLiteral("tree") : QStringLiteral("folder") },
                      { QStringLiteral("path"), path } },
        error);
}

bool InstallJournal::confirmFolder(const FileIdentity& identity, QString* error)
{
    QJsonObject last = effects.last().toObject();
    last.insert(QStringLiteral("id"), identityText(identity));
    effects.replace(effects.size() - 1, last);
    return save(error);
}

bool InstallJournal::forgetFolder(QString* error)
{
    effects.removeLast();
    return save(error);
}

bool InstallJournal::recordFile(const QString& path, const FileIdentity& identity, QString* error)
{
    // An inode freed by a user's deletion may be handed to the user's next file; the time
    // of the last write tells the two apart, and a file the user has written to since is
    // theirs too.
    QJsonObject effect = madeEffect("file", path, identity);
    effect.insert(QStringLiteral("written"),
        QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    return append(effect, error);
}

bool InstallJournal::recordLink(const QString& path, const FileIdentity& identity, QString* error)
{
    return append(madeEffect("link", path, identity), error);
}

bool InstallJournal::recordReplacedLink(const QString& path, const QString& target, QString* error)
{
    return append({ { QStringLiteral("kind"), QStringLiteral("replacedLink") },
                      { QStringLiteral("path"), path }, { QStringLiteral("target"), target } },
        error);
}

bool InstallJournal::recordRegistryValues(
    const QString& keyPath, const QList<QPair<QString, QString>>& newValues, QString* error)
{
    for (const auto& value : newValues) {
        const QVariant old = Platform::readRegistryValue(keyPath, value.first);
        effects.append(QJsonObject { { QStringLiteral("kind"), QStringLiteral("registry") },
            { QStringLiteral("key"), keyPath }, { QStringLiteral("name"), value.first },
            { QStringLiteral("had"), old.isValid() }, { QStringLiteral("old"), old.toString() },
            { QStringLiteral("new"), value.second } });
    }
    return save(error);
}

bool InstallJournal::append(const QJsonObject& effect, QString* error)
{
    effects.append(effect);
    return save(error);
}

bool InstallJournal::save(QString* error) const
{
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
    const QJsonObject record { { QStringLiteral("effects"), effects } };
    settings->setValue(QLatin1String(journalValue), XFunc::jsonToString(record));
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("cannot write the registry key ") + keyPath(key);
    return false;
}

bool InstallJournal::clear(QString* error)
{
    if (!isActive())
        return true;
    {
        QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
        settings->remove(QLatin1String(journalValue));
        settings->sync();
        if (settings->status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write the registry key ") + keyPath(key);
            return false;
        }
    }
    removeKeyIfEmpty(keyPath(key));
    removeKeyIfEmpty(RegistryKeys::companyRoot());
    key.clear();
    effects = QJsonArray();
    return true;
}

bool InstallJournal::rollBack()
{
    if (!isActive())
        return true;
    QJsonArray left;
    for (int i = effects.size() - 1; i >= 0; --i) {
        const QJsonObject effect = effects.at(i).toObject();
        if (!undo(effect, key))
            left.prepend(effect);
    }
    if (left.isEmpty())
        return clear();
    // What could not be undone waits for the next start, which tries it first.
    effects = left;
    save(nullptr);
    InstallLog::write(
        QStringLiteral("take-back: %1 changes could not be undone now; the next start tries again")
            .arg(left.size()));
    return false;
}

bool InstallJournal::recover(const QString& editionKey)
{
    const QString text
        = Platform::readRegistryValue(keyPath(editionKey), QLatin1String(journalValue)).toString();
    if (text.isEmpty())
        return true;
    qCDebug(developerTrace) << "taking back an unfinished installation:" << text;
    InstallLog::write(QStringLiteral("taking back an installation an earlier run left unfinished"));
    InstallJournal pending(
        editionKey, XFunc::stringToJson(text).value(QStringLiteral("effects")).toArray());
    return pending.rollBack();
}
