/*
 * Keeps one copy running: exist() reports true when a named local server already answers within a
 * second; otherwise this process becomes that server and calls showUp for each later connection.
 */
#include "singleapp.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
const char serverName[] = "kestrova_install";
}

SingleApp::SingleApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool SingleApp::exist()
{
    // A first instance creates the server; later ones only connect.
    socket = new QLocalSocket(this);
    socket->connectToServer(QLatin1String(serverName), QIODevice::ReadWrite);
    if (socket->waitForConnected(1000)) {
        qDebug() << "server exist";
        return true;
    }

    server = new QLocalServer(this);
    // Clears a leftover server of that name, so that listen can claim it.
    QLocalServer::removeServer(QLatin1String(serverName));
    server->listen(QLatin1String(serverName));
    connect(server, &QLocalServer::newConnection, this, &SingleApp::showUp);
    return false;
}
