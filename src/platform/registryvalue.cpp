/*
 * Turns a RegistryValue into a JSON object of a type name and its data and back, with each type's
 * data in a form JSON keeps exactly. The type names come from one table indexed by the enum, so
 * the table's order must follow the enum's.
 */
#include "platform/registryvalue.h"

#include <QJsonArray>

namespace Platform
{

namespace
{

    const char* const typeNames[]
        = { "absent", "text", "expandable", "list", "number", "number64", "bytes" };

} // namespace

bool RegistryValue::operator==(const RegistryValue& other) const
{
    // Absent values are equal whatever data they carry.
    return type == other.type && (type == Type::Absent || data == other.data);
}

QJsonObject RegistryValue::toJson() const
{
    QJsonObject json { { QStringLiteral("type"), QLatin1String(typeNames[int(type)]) } };
    switch (type) {
    case Type::Absent:
        break;
    case Type::TextList:
        json.insert(QStringLiteral("data"), QJsonArray::fromStringList(data.toStringList()));
        break;
    case Type::Number:
    case Type::Number64:
        // JSON numbers are doubles: a 64-bit number goes as text.
        json.insert(QStringLiteral("data"), QString::number(data.toULongLong()));
        break;
    case Type::Bytes:
        json.insert(QStringLiteral("data"), QString::fromLatin1(data.toByteArray().toBase64()));
        break;
    // Text and expandable text both go as a plain string; the type name tells them apart.
    default:
        json.insert(QStringLiteral("data"), data.toString());
    }
    return json;
}

RegistryValue RegistryValue::fromJson(const QJsonObject& json)
{
    const QString name = json.value(QStringLiteral("type")).toString();
    RegistryValue value;
    for (int i = 0; i < int(sizeof(typeNames) / sizeof(*typeNames)); ++i) {
        if (name == QLatin1String(typeNames[i]))
            value.type = Type(i);
    }
    const QJsonValue data = json.value(QStringLiteral("data"));
    switch (value.type) {
    case Type::Absent:
        break;
    case Type::TextList: {
        QStringList items;
        for (const QJsonValue& item : data.toArray())
            items.append(item.toString());
        value.data = items;
        break;
    }
    case Type::Number:
        // A number that does not parse reads as 0; it is read as an unsigned long and cut to 32
        // bits.
        value.data = quint32(data.toString().toULong());
        break;
    case Type::Number64:
        value.data = quint64(data.toString().toULongLong());
        break;
    case Type::Bytes:
        value.data = QByteArray::fromBase64(data.toString().toLatin1());
        break;
    default:
        value.data = data.toString();
    }
    return value;
}

} // namespace Platform
