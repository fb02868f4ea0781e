/*
 * Static helpers with no state: the MAC address is picked from Qt's network interfaces, the CPU
 * text and registry values come from the platform layer, and JSON objects are turned to and from
 * compact UTF-8 text.
 */
#include "engine/xfunc.h"

#include "platform/platform.h"

#include <QJsonDocument>
#include <QNetworkInterface>

QString XFunc::macAddress()
{
    QList<Adapter> adapters;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& adapter : interfaces)
        adapters.append({ adapter.humanReadableName(), adapter.hardwareAddress() });
    return chooseMacAddress(adapters);
}

QString XFunc::chooseMacAddress(const QList<Adapter>& adapters)
{
    static const char* const skipped[]
        = { "VMware", "Tunnel", "Tunneling", "Loopback", "Pseudo", "isatap" };
    QString result;
    for (const Adapter& adapter : adapters) {
        bool skip = false;
        // A case-insensitive substring test, so "Tunnel" already matches any name containing
        // "Tunneling".
        for (const char* word : skipped)
            skip = skip || adapter.first.contains(QLatin1String(word), Qt::CaseInsensitive);
        if (skip)
            continue;
        const QString address = adapter.second.toUpper();
        // Six bytes, each as two hex digits, plus five separators make 17 characters, as in
        // 00:1A:2B:3C:4D:5E.
        if (address.length() == 17)
            result = address;
    }
    return result;
}

bool XFunc::cpuInfo(MachineInfo* info)
{
    return Platform::processorDescription(&info->cpu);
}

QString XFunc::urlEncode(QString text)
{
    static const char reserved[] = { ':', '/', '?', '&', '=' };
    // Each of these five becomes % and two uppercase hex digits, ':' becoming %3A; '%' itself is
    // left as it is.
    for (char c : reserved)
        text.replace(QLatin1Char(c),
            QLatin1Char('%') + QString::number(uchar(c), 16).toUpper().rightJustified(2, QLatin1Char('0')));
    return text;
}

QVariant XFunc::readRegValue(QString key, QString name)
{
    return Platform::readRegistryValue(QStringLiteral("HKEY_CURRENT_USER\\") + key, name);
}

QString XFunc::jsonToString(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject XFunc::stringToJson(const QString& text)
{
    // Text that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
