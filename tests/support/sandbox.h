#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throw-away world for one test: its own registry hives, "Program Files",
// home with desktop and start menu, an installer folder and a working
// directory. Nothing of the real user's is read or written.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString root() const { return dir.path(); }
    QString registryDir() const { return root() + QStringLiteral("/registry"); }
    QString programFiles() const { return root() + QStringLiteral("/ProgramFiles"); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString appDir() const { return root() + QStringLiteral("/installer"); }
    QString workDir() const { return root() + QStringLiteral("/work"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString desktop() const { return home() + QStringLiteral("/Desktop"); }
    QString programs() const { return dataHome() + QStringLiteral("/applications"); }

    // TS.ini beside the Installer, GB2312 as the editions ship it.
    void writeEditionFile(const QList<QPair<QString, QString>>& info);
    void removeEditionFile();
    void writeVersion(const QByteArray& text);
    // Runtime files, client executable, SPCache and TS.ico beside the Installer.
    void placeInstallerFiles();

    std::unique_ptr<QSettings> registryKey(const QString& keyPath) const;

private:
    QTemporaryDir dir;
    QString previousDir;
    QList<QPair<QByteArray, QByteArray>> savedEnvironment;
    void setEnv(const char* name, const QString& value);
};

void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);
