/*
 * Builds a temporary tree for each test and points the process at it. The constructor creates the
 * folders, redirects the registry, Program Files, home and XDG variables through setEnv, changes
 * the working directory and the Installer's application folder, and writes a version file. The
 * destructor undoes these steps. writeFile and readFile are shared helpers that report no failure.
 */
#include "support/sandbox.h"

#include "app/installeredition.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextCodec>

#include <unistd.h>

void writeFile(const QString& path, const QByteArray& data)
{
    // Missing parent folders are created first, and a file that cannot be opened is silently not
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Sandbox::Sandbox()
{
    for (const QString& sub : { registryDir(), programFiles(), desktop(), programs(), appDir(), workDir() })
        QDir().mkpath(sub);
    setEnv("INSTALLER_REGISTRY_DIR", registryDir());
    setEnv("PROGRAMFILES", programFiles());
    setEnv("HOME", home());
    setEnv("XDG_DATA_HOME", dataHome());
    setEnv("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
    setEnv("XDG_CACHE_HOME", home() + QStringLiteral("/.cache"));
    setEnv("XDG_RUNTIME_DIR", root() + QStringLiteral("/runtime"));
    // The sandbox's desktop is this process's user's: the client is started as that user,
    // whoever logged in to the machine.
    setEnv("PKEXEC_UID", QString());
    setEnv("SUDO_UID", QString::number(geteuid()));
    QDir().mkpath(root() + QStringLiteral("/runtime"));
    // The runtime folder is made readable, writable and searchable by its owner only, as the XDG
    // runtime directory rule requires.
    QFile::setPermissions(root() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The previous working directory is saved before the change so the destructor can go back to
    // it.
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir());
    InstallerEdition::setApplicationDirForTesting(appDir());
    // Every sandbox starts with a version file in its working folder, and a test can overwrite it
    // with writeVersion.
    writeVersion("2.1.0");
}

Sandbox::~Sandbox()
{
    InstallerEdition::setApplicationDirForTesting(QString());
    QDir::setCurrent(previousDir);
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first set.
    for (auto it = savedEnvironment.crbegin(); it != savedEnvironment.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
    // Let a test inspect what it left behind when it fails.
    if (qEnvironmentVariableIsSet("KEEP_SANDBOX"))
        dir.setAutoRemove(false);
}

void Sandbox::setEnv(const char* name, const QString& value)
{
    // A variable that was unset is saved as a null array, so the destructor unsets it again
    // instead of setting it empty.
    savedEnvironment.append({ QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray() });
    qputenv(name, value.toUtf8());
}

void Sandbox::writeEditionFile(const QList<QPair<QString, QString>>& info)
{
    QString text = QStringLiteral("[info]\n");
    for (const auto& item : info)
        text += item.first + QLatin1Char('=') + item.second + QLatin1Char('\n');
    // Each pair becomes one line under the [info] section, so ("a", "b") gives "[info]\na=b\n".
    writeFile(appDir() + QStringLiteral("/TS.ini"), QTextCodec::codecForName("GB2312")->fromUnicode(text));
}

void Sandbox::removeEditionFile()
{
    QFile::remove(appDir() + QStringLiteral("/TS.ini"));
}

void Sandbox::writeVersion(const QByteArray& text)
{
    writeFile(workDir() + QStringLiteral("/version"), text);
}

void Sandbox::placeInstallerFiles()
{
    for (const char* file : { "icudt52.dll", "icuin52.dll", "icuuc52.dll", "msvcp100.dll", "msvcr100.dll",
             "Qt5Core.dll", "Qt5Gui.dll", "Qt5Widgets.dll", "TessalyKSV.exe" })
        writeFile(appDir() + QLatin1Char('/') + QLatin1String(file), QByteArray("installer copy of ") + file);
    writeFile(appDir() + QStringLiteral("/SPCache"), QByteArray("installer cache"));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(22, 126, 241));
    icon.save(appDir() + QStringLiteral("/TS.ico"), "ICO");
}

std::unique_ptr<QSettings> Sandbox::registryKey(const QString& keyPath) const
{
    // The returned pointer is taken into a unique_ptr, so the caller owns the QSettings.
    return std::unique_ptr<QSettings>(Platform::openRegistryKey(keyPath));
}
