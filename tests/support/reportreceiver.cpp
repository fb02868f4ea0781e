/*
 * Serves as a minimal HTTP server. accept takes each connection, aborts it in Refuse mode, and
 * otherwise gives it a buffer in `pending`. readFrom parses a request once the headers and the
 * announced body are complete, records and signals it, and in Answer mode replies and closes. In
 * NeverAnswer mode the socket stays open and nothing is written back.
 */
#include "support/reportreceiver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace
{

const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// Length of the body announced in the header block; none means none follows.
int contentLength(const QByteArray& headers)
{
    // The header name is matched case-insensitively and trimmed, so "Content-Length: 12\r" gives
    // 12. A value that is not a number gives 0.
    for (const QByteArray& line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toInt();
    }
    return 0;
}

QList<QPair<QString, QString>> decodedItems(const QByteArray& query)
{
    QList<QPair<QString, QString>> items;
    // An empty query gives no items rather than one empty pair.
    if (query.isEmpty())
        return items;
    for (const QByteArray& part : query.split('&')) {
        const int equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        // A part without '=' gets an empty value, so "a=1&b" gives (a, 1) and (b, "").
        items.append({ QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value) });
    }
    return items;
}

} // namespace

ReportReceiver::ReportReceiver(Mode mode, QObject* parent)
    : QObject(parent)
    , mode(mode)
{
    connect(&server, &QTcpServer::newConnection, this, &ReportReceiver::accept);
}

bool ReportReceiver::listen(quint16 port)
{
    return server.listen(QHostAddress::LocalHost, port);
}

QString ReportReceiver::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ReportReceiver::accept()
{
    // One newConnection signal can stand for several connections, so the loop drains them all.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++accepted;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // When a socket is destroyed its buffer is dropped, so `pending` never keeps a pointer to
        // a deleted socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { pending.remove(socket); });
        // A refused connection still counts in `accepted`, so connections() shows that the client
        // tried.
        if (mode == Mode::Refuse) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        pending.insert(socket, QByteArray());
    }
}

void ReportReceiver::readFrom(QTcpSocket* socket)
{
    // operator[] creates an empty buffer if the socket has none.
    QByteArray& buffer = pending[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf(headerEnd);
    if (end < 0)
        return;
    const QByteArray headers = buffer.left(end);
    const int bodyStart = end + headerEnd.size();
    const int length = contentLength(headers);
    // Until the whole announced body has arrived, the method returns and waits for the next
    // readyRead.
    if (buffer.size() - bodyStart < length)
        return;

    // The request line "POST /path?q HTTP/1.1" splits into method, target and version on spaces.
    const QList<QByteArray> requestLine = headers.left(headers.indexOf("\r\n")).split(' ');
    Request request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.queryItems = decodedItems(request.rawQuery);
    request.body = buffer.mid(bodyStart, length);
    // Bytes after this body stay buffered for the next call.
    buffer = buffer.mid(bodyStart + length);
    received.append(request);
    emit requestReceived(request);

    if (mode == Mode::Answer) {
        // Content-Length 2 matches the body "ok".
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nok");
        // disconnectFromHost writes what is pending before it closes, and the disconnect then
        // deletes the socket.
        socket->disconnectFromHost();
    }
}

// Turns a request into readable text: method and path, the raw query, each decoded item on its own
// line, and the body's size.
QString ReportReceiver::describe(const Request& request)
{
    QString text
        = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path + QLatin1Char('\n');
    text += QStringLiteral("  query as sent: %1\n").arg(QString::fromLatin1(request.rawQuery));
    for (const auto& item : request.queryItems)
        text += QStringLiteral("  %1 = %2\n").arg(item.first, item.second);
    text += QStringLiteral("  body: %1 bytes\n").arg(request.body.size());
    return text;
}
