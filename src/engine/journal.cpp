#include "engine/journal.h"

#include "platform/foldertree.h"
#include "platform/platform.h"
#include "engine/xfunc.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopedPointer>
#include <QSettings>

namespace
{

const char journalValue[] = "PendingInstall";

QString identityText(const Platform::FileIdentity& identity)
{
    return identity.isValid() ? QStringLiteral("%1:%2").arg(identity.volume).arg(identity.index)
                              : QString();
}

Platform::FileIdentity identityFrom(const QString& text)
{
    Platform::FileIdentity identity;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() == 2) {
        identity.volume = parts.at(0).toULongLong();
        identity.index = parts.at(1).toULongLong();
    }
    return identity;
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

QString comparable(QString path)
{
    path = QDir::cleanPath(Platform::fsPath(path));
    return path.toCaseFolded();
}

} // namespace

InstallJournal::InstallJournal(const QString& editionKey)
    : key(editionKey)
{
}

InstallJournal::InstallJournal(const QString& editionKey, const QJsonObject& record)
    : key(editionKey)
    , record(record)
{
}

QString InstallJournal::keyPath(const QString& editionKey)
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt\\") + editionKey;
}

const char* InstallJournal::valueName()
{
    return journalValue;
}

void InstallJournal::rememberRegistryValue(const QString& keyPath, const QString& name)
{
    const QVariant value = Platform::readRegistryValue(keyPath, name);
    QJsonObject item;
    item.insert(QStringLiteral("key"), keyPath);
    item.insert(QStringLiteral("name"), name);
    item.insert(QStringLiteral("had"), value.isValid());
    item.insert(QStringLiteral("value"), value.toString());
    QJsonArray values = record.value(QStringLiteral("registry")).toArray();
    values.append(item);
    record.insert(QStringLiteral("registry"), values);
}

void InstallJournal::rememberPath(const QString& path)
{
    const QFileInfo info(path);
    QJsonObject item;
    item.insert(QStringLiteral("path"), path);
    item.insert(QStringLiteral("had"), info.exists() || info.isSymLink());
    // A shortcut is put back as a new one to the same target.
    item.insert(QStringLiteral("target"), info.isSymLink() ? info.symLinkTarget() : QString());
    QJsonArray paths = record.value(QStringLiteral("paths")).toArray();
    paths.append(item);
    record.insert(QStringLiteral("paths"), paths);
}

void InstallJournal::setCreatedFolders(const QStringList& folders)
{
    record.insert(QStringLiteral("createdFolders"), QJsonArray::fromStringList(folders));
}

void InstallJournal::setVersionedFolder(const QString& path, const Platform::FileIdentity& identity)
{
    record.insert(QStringLiteral("folder"), path);
    record.insert(QStringLiteral("folderId"), identityText(identity));
}

bool InstallJournal::save(QString* error)
{
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
    settings->setValue(QLatin1String(journalValue), XFunc::jsonToString(record));
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write the registry key ") + keyPath(key);
        return false;
    }
    return true;
}

void InstallJournal::clear()
{
    if (!isActive())
        return;
    {
        QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
        settings->remove(QLatin1String(journalValue));
        settings->sync();
    }
    removeKeyIfEmpty(keyPath(key));
    removeKeyIfEmpty(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt"));
    key.clear();
    record = QJsonObject();
}

void InstallJournal::rollBack()
{
    if (!isActive())
        return;
    restoreRegistry();
    restorePaths();
    // Whatever the registry names now is an installation of its own, never ours to remove.
    const QString settingsKey
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings").arg(key);
    const QString uninstallKey = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%1")
                                     .arg(key);
    removeVersionedFolder(
        { Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString(),
            Platform::readRegistryValue(uninstallKey, QStringLiteral("installDir")).toString() });
    clear();
}

void InstallJournal::restoreRegistry() const
{
    const QJsonArray values = record.value(QStringLiteral("registry")).toArray();
    QStringList keys;
    for (auto it = values.end(); it != values.begin();) {
        const QJsonObject item = (*--it).toObject();
        const QString keyPath = item.value(QStringLiteral("key")).toString();
        const QString name = item.value(QStringLiteral("name")).toString();
        if (keyPath.isEmpty() || name.isEmpty())
            continue;
        QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath));
        if (item.value(QStringLiteral("had")).toBool())
            settings->setValue(name, item.value(QStringLiteral("value")).toString());
        else
            settings->remove(name);
        settings->sync();
        if (settings->status() != QSettings::NoError)
            qDebug() << "take-back: cannot restore" << keyPath << name;
        if (!keys.contains(keyPath))
            keys.append(keyPath);
    }
    for (const QString& keyPath : qAsConst(keys))
        removeKeyIfEmpty(keyPath);
}

void InstallJournal::restorePaths() const
{
    const QJsonArray paths = record.value(QStringLiteral("paths")).toArray();
    for (auto it = paths.end(); it != paths.begin();) {
        const QJsonObject item = (*--it).toObject();
        const QString path = item.value(QStringLiteral("path")).toString();
        const QString target = item.value(QStringLiteral("target")).toString();
        if (path.isEmpty())
            continue;
        const QFileInfo now(path);
        const bool exists = now.exists() || now.isSymLink();
        const bool isFolder = now.isDir() && !now.isSymLink();
        if (!item.value(QStringLiteral("had")).toBool()) {
            // Made by this run; a folder only goes when nothing else is in it.
            if (isFolder)
                QDir().rmdir(path);
            else if (exists)
                QFile::remove(path);
        } else if (!target.isEmpty() && (!now.isSymLink() || now.symLinkTarget() != target)) {
            if (exists && !isFolder)
                QFile::remove(path);
            if (!QFile::link(target, path))
                qDebug() << "take-back: cannot put back the shortcut" << path;
        }
    }
}

void InstallJournal::removeVersionedFolder(const QStringList& registered) const
{
    const QString folder = Platform::fsPath(record.value(QStringLiteral("folder")).toString());
    bool isRegistered = false;
    for (const QString& dir : registered)
        isRegistered = isRegistered || (!dir.isEmpty() && comparable(dir) == comparable(folder));
    if (!folder.isEmpty() && !isRegistered) {
        const QFileInfo info(folder);
        QString error;
        const Platform::Folder parent = Platform::Folder::open(info.absolutePath(), &error);
        if (parent.isOpen()
            && !Platform::removeTree(parent, info.fileName(),
                identityFrom(record.value(QStringLiteral("folderId")).toString()), &error))
            qDebug() << "take-back:" << error;
    }
    const QJsonArray created = record.value(QStringLiteral("createdFolders")).toArray();
    for (auto it = created.end(); it != created.begin();)
        QDir().rmdir((*--it).toString());
}

void InstallJournal::recover(const QString& editionKey)
{
    const QString text
        = Platform::readRegistryValue(keyPath(editionKey), QLatin1String(journalValue)).toString();
    if (text.isEmpty())
        return;
    qDebug() << "taking back an unfinished installation:" << text;
    InstallJournal(editionKey, XFunc::stringToJson(text)).rollBack();
}
