// The channel report never holds an installation up: whether its server is not there,
// slams the door, drips its answer or never answers, the real Installer reaches its
// finish screen and the finish click ends it at once.
#include "platform/platform.h"
#include "support/hostileprocess.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using HostileProcess::Installer;

namespace
{

enum class Server {
    Closed, // nothing listens on the port
    Refusing, // accepts, then closes at once
    Slow, // reads the request, then answers one byte at a time
    Silent, // reads the request and never answers
};

// A report service on 127.0.0.1 that misbehaves in one way.
class BadServer : public QObject
{
public:
    explicit BadServer(Server kind)
        : kind(kind)
    {
        server.listen(QHostAddress::LocalHost);
        port = server.serverPort();
        if (kind == Server::Closed)
            server.close();
        connect(&server, &QTcpServer::newConnection, this, &BadServer::accept);
        drip.setInterval(200);
        connect(&drip, &QTimer::timeout, this, &BadServer::dripOne);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    bool sawRequest() const { return request.contains("\r\n\r\n"); }

private:
    void accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(this);
            if (kind == Server::Refusing) {
                socket->abort();
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                request += socket->readAll();
                if (kind == Server::Slow && sawRequest() && !drip.isActive()) {
                    client = socket;
                    drip.start();
                }
            });
        }
    }

    void dripOne()
    {
        static const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        if (client)
            client->write(sent < answer.size() ? answer.mid(sent++, 1) : QByteArray("x"));
    }

    Server kind;
    QTcpServer server;
    quint16 port = 0;
    QByteArray request;
    QTimer drip;
    QPointer<QTcpSocket> client;
    int sent = 0;
};

} // namespace

Q_DECLARE_METATYPE(Server)

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void neverHoldsTheInstallationUp_data();
    void neverHoldsTheInstallationUp();

private:
    HostileProcess::Screen screen;
};

void TestReport::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestReport::neverHoldsTheInstallationUp_data()
{
    QTest::addColumn<Server>("kind");
    QTest::newRow("closed port") << Server::Closed;
    QTest::newRow("accepts and closes") << Server::Refusing;
    QTest::newRow("answers slowly") << Server::Slow;
    QTest::newRow("never answers") << Server::Silent;
}

void TestReport::neverHoldsTheInstallationUp()
{
    QFETCH(Server, kind);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    BadServer server(kind);

    Installer installer(screen, sandbox);
    installer.environment().insert(QStringLiteral("INSTALLER_REPORT_URL"), server.url());
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.click(window, HostileProcess::installButton));
    // The deployment logs the report just before the finish screen.
    QVERIFY(installer.waitForLog(QStringLiteral(" qD ")));
    if (kind == Server::Slow || kind == Server::Silent)
        QVERIFY(HostileProcess::waitUntil([&] { return server.sawRequest(); }, 60000));
    QVERIFY(installer.running());
    QVERIFY(!Platform::readRegistryValue(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyBR\\Settings"),
        QStringLiteral("InstallDir"))
                 .toString()
                 .isEmpty());

    QTest::qWait(500); // let the finish screen settle before clicking it
    QVERIFY(installer.click(window, HostileProcess::installButton));
    // Loose on purpose: this only catches a hang, it times nothing.
    QVERIFY2(installer.waitForExit(10000), "the finish click did not end the Installer");
    QCOMPARE(installer.exitCode(), 0);
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
