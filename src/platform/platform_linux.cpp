// Linux stand-ins for what Windows provides: the registry is one INI file per
// hive, paths use "/", the processor comes from /proc/cpuinfo.
#include "platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// The INI files live where INSTALLER_REGISTRY_DIR says when that is set and not empty, otherwise
// in a fixed subfolder of the user's generic config location.
QString registryDir()
{
    const QString configured = qEnvironmentVariable("INSTALLER_REGISTRY_DIR");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TessalyInstaller/registry");
}

// Maps the short hive names to the long ones so HKCU\X and HKEY_CURRENT_USER\X share one file; any
// other root is only upper-cased, so hkey_users becomes HKEY_USERS.
QString canonicalHive(const QString& hive)
{
    const QString upper = hive.toUpper();
    if (upper == QLatin1String("HKCU"))
        return QStringLiteral("HKEY_CURRENT_USER");
    if (upper == QLatin1String("HKLM"))
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    return upper;
}

// Compares case-insensitively and with either separator, so the AppData fallback in
// readRegistryValue also answers spellings such as hkey_current_user/software/....
bool isShellFoldersKey(const QString& keyPath)
{
    QString normal = keyPath;
    normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return normal.compare(QLatin1String("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                        "CurrentVersion\\Explorer\\Shell Folders"),
               Qt::CaseInsensitive)
        == 0;
}

} // namespace

namespace Platform {

QSettings* openRegistryKey(const QString& keyPath)
{
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The text before the first separator names the hive and so the file; the rest becomes a group
    // in it, e.g. HKCU\Software\App gives HKEY_CURRENT_USER.ini, group Software/App.
    const int slash = path.indexOf(QLatin1Char('/'));
    const QString hive = canonicalHive(slash < 0 ? path : path.left(slash));
    const QString subKey = slash < 0 ? QString() : path.mid(slash + 1);

    const QString dir = registryDir();
    // Made so QSettings can write the file later; mkpath on a folder that already exists is no
    // error.
    QDir().mkpath(dir);
    auto* settings = new QSettings(dir + QLatin1Char('/') + hive + QStringLiteral(".ini"),
        QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    if (!subKey.isEmpty())
        settings->beginGroup(subKey);
    return settings;
}

QVariant readRegistryValue(const QString& keyPath, const QString& valueName)
{
    QScopedPointer<QSettings> key(openRegistryKey(keyPath));
    const QVariant value = key->value(valueName, QVariant());
    // Windows always has this value; the user's generic data location answers only when the INI
    // file holds none, so a stored value still wins.
    if (!value.isValid() && isShellFoldersKey(keyPath)
        && valueName.compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0)
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return value;
}

QString systemTool(const QString& name)
{
    // The stand-ins are found through PATH, which starts with the Installer's folder.
    return name;
}

QString fsPath(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool isAbsolutePath(const QString& path)
{
    // Backslashes count as separators here, since fsPath turns them into slashes first: \opt\app
    // is absolute.
    return fsPath(path).startsWith(QLatin1Char('/'));
}

QString shellFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // Made on every call so callers can write into the folder at once.
    QDir().mkpath(folder);
    return folder;
}

bool processorDescription(QString* description)
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    // One block per logical processor; like the Windows query, the last one wins.
    QString name;
    // cores takes "cpu cores" and siblings the logical count; a block with neither counts as one.
    QString cores;
    QString siblings;
    QString result;
    auto finishBlock = [&] {
        if (name.isEmpty())
            return;
        // E.g. cpu cores 4 with model name X gives "[4]X"; without cpu cores but with siblings 8,
        // "[8]X".
        const QString count = !cores.isEmpty() ? cores : (!siblings.isEmpty() ? siblings : QStringLiteral("1"));
        result = QStringLiteral("[%1]").arg(count) + name;
        name.clear();
        cores.clear();
        siblings.clear();
    };

    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().isEmpty()) {
            finishBlock();
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString field = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        // "Processor" fills the name only while none is set, and a "model name" line in the block
        // always overwrites it.
        if (field == QLatin1String("model name") || (field == QLatin1String("Processor") && name.isEmpty()))
            name = value;
        else if (field == QLatin1String("cpu cores"))
            cores = value;
        else if (field == QLatin1String("siblings"))
            siblings = value;
    }
    // The file may end without a blank line, so the last block is closed here too.
    finishBlock();
    *description = result;
    // True even when no block had a name; then the description becomes empty.
    return true;
}

void prepareEnvironment(const QString& appDir)
{
    // The stand-ins for the Windows tools lie beside the Installer; putting its
    // directory first lets the usual program search find them.
    const QByteArray dir = QFile::encodeName(appDir);
    const QByteArray path = qgetenv("PATH");
    // An exact byte prefix followed by ':' means the folder is already first, so repeated calls do
    // not keep prepending; an empty PATH becomes the folder alone.
    if (path == dir || path.startsWith(dir + ':'))
        return;
    qputenv("PATH", path.isEmpty() ? dir : dir + ':' + path);
}

void restrictDllSearch() { }

} // namespace Platform

namespace Platform
{

bool retryWhileHeld(const std::function<bool()>& attempt)
{
    return attempt();
}

} // namespace Platform

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{

FlushResult flushFileSystem(const QString& path)
{
    // The path must name a directory; anything that cannot be opened as one reports NotSupported
    // rather than Failed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FlushResult::NotSupported;
    // Since Linux 5.8 syncfs reports a write the file system could not do.
    const int result = ::syncfs(fd);
    // errno is saved before close(), which could overwrite it.
    const int error = errno;
    ::close(fd);
    if (result == 0)
        return FlushResult::Done;
    // Only I/O, full-disk and quota errors mean written data was lost; any other error counts as
    // not supported.
    return error == EIO || error == ENOSPC || error == EDQUOT ? FlushResult::Failed
                                                              : FlushResult::NotSupported;
}

} // namespace Platform
