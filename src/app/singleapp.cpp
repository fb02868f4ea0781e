#include "app/singleapp.h"

#include "app/installlog.h"
#include "platform/singleinstance.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace
{
const char serverName[] = "kestrova_install";
// Long enough for a probe and a listen, short enough not to hang a start-up
// behind an instance that stopped in between.
constexpr int guardWaitMs = 5000;
}

SingleApp::SingleApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool SingleApp::exist()
{
    // Probe and listen under one lock: two Installers started together would
    // otherwise both find no server, and the second would remove the first's.
    // A lock left by a killed Installer is stale and taken over.
    QString lockPath;
    QString name;
    if (!Platform::singleInstancePlace(QLatin1String(serverName), &lockPath, &name)) {
        InstallLog::write(QStringLiteral("no folder of this account's own for the single-instance "
                                         "guard: the run goes on without it"));
        return false;
    }
    QLockFile guard(lockPath);
    guard.tryLock(guardWaitMs);

    // A first instance creates the server; later ones only connect.
    socket = new QLocalSocket(this);
    socket->connectToServer(name, QIODevice::ReadWrite);
    if (socket->waitForConnected(1000)) {
        if (Platform::isOwnInstance(socket->socketDescriptor())) {
            qCDebug(developerTrace) << "server exist";
            return true;
        }
        // Nothing is written to it: the other side learns nothing and can act as no one.
        socket->abort();
        InstallLog::write(QStringLiteral("the single-instance name is held by a program of "
                                         "another account: the run goes on without the guard"));
    }

    server = new QLocalServer(this);
    // Only this account may reach the server; on Windows its pipe's access list says so.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    server->listen(name);
    connect(server, &QLocalServer::newConnection, this, &SingleApp::showUp);
    return false;
}
