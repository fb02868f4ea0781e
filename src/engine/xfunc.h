#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

// What the machine is, as the channel report tells it.
struct MachineInfo {
    QString cpu; // "[cores]name", empty when the system could not be asked
};

// Small stateless system queries: machine identity, percent-encoding, registry
// reading and JSON text.
class XFunc : public QObject {
    Q_OBJECT
public:
    using Adapter = QPair<QString, QString>; // human-readable name, hardware address

    static QString macAddress();
    // The choice behind macAddress(): the last adapter, in the given order, whose
    // name is not a virtual or tunnel adapter's and whose address has six bytes.
    static QString chooseMacAddress(const QList<Adapter>& adapters);

    static bool cpuInfo(MachineInfo* info);
    static QString urlEncode(QString text);

    // A value below HKEY_CURRENT_USER; invalid when the key or value is absent.
    static QVariant readRegValue(QString key, QString name);

    static QString jsonToString(const QJsonObject& object);
    static QJsonObject stringToJson(const QString& text);
};
