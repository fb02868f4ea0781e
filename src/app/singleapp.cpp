#include "app/singleapp.h"

#include "app/installlog.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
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
    QLockFile guard(QDir::temp().filePath(QStringLiteral("%1.lock").arg(QLatin1String(serverName))));
    guard.tryLock(guardWaitMs);

    // A first instance creates the server; later ones only connect.
    socket = new QLocalSocket(this);
    socket->connectToServer(QLatin1String(serverName), QIODevice::ReadWrite);
    if (socket->waitForConnected(1000)) {
        qCDebug(developerTrace) << "server exist";
        return true;
    }

    server = new QLocalServer(this);
    QLocalServer::removeServer(QLatin1String(serverName));
    server->listen(QLatin1String(serverName));
    connect(server, &QLocalServer::newConnection, this, &SingleApp::showUp);
    return false;
}
