#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QVector>

class QTcpSocket;

// A tiny HTTP endpoint on 127.0.0.1 (any free port) standing in for the
// channel report service. It records every complete request it reads.
class ReportReceiver : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Answer, // 200 and the connection closed
        Refuse, // every connection closed at once, nothing read
        NeverAnswer, // the request is read, the connection held open unanswered
    };

    struct Request {
        QByteArray method;
        QString path;
        QByteArray rawQuery;
        QList<QPair<QString, QString>> queryItems; // percent-decoded, in order
        QByteArray body;
    };

    explicit ReportReceiver(Mode mode = Mode::Answer, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    quint16 port() const { return server.serverPort(); }
    QString url() const; // scheme, host and port, as INSTALLER_REPORT_URL takes it
    QVector<Request> requests() const { return received; }
    int connections() const { return accepted; }

    static QString describe(const Request& request);

signals:
    void requestReceived(const ReportReceiver::Request& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);

    Mode mode;
    QHash<QTcpSocket*, QByteArray> pending;
    QVector<Request> received;
    int accepted = 0;
    // Last, so it goes first: its sockets still find `pending` when they go.
    QTcpServer server;
};
