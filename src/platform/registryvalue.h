#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One registry value with its type, read and written as it is, so that what is put back
// is what was there: a number stays a DWORD, an expandable text keeps its expansion, a
// list keeps its items.
namespace Platform
{

struct RegistryValue {
    enum class Type { Absent, Text, ExpandableText, TextList, Number, Number64, Bytes };
    Type type = Type::Absent;
    QVariant data; // QString, QStringList, quint32, quint64 or QByteArray by type

    static RegistryValue text(const QString& value) { return { Type::Text, value }; }
    static RegistryValue number(quint32 value) { return { Type::Number, value }; }
    bool exists() const { return type != Type::Absent; }
    bool operator==(const RegistryValue& other) const;
    bool operator!=(const RegistryValue& other) const { return !(*this == other); }
    // For a record: the type's name and the data in a form JSON keeps exactly.
    QJsonObject toJson() const;
    static RegistryValue fromJson(const QJsonObject& json);
};

// `value` as the registry gives it back once written: the same on Windows; the stand-in
// keeps numbers and expandable texts as plain text.
RegistryValue storedForm(const RegistryValue& value);

// Absent when the key or the value is not there. Never creates anything.
RegistryValue readRegistryValueTyped(const QString& keyPath, const QString& name);
// Writes `value` (removes the value when it is Absent), making the key when missing.
bool writeRegistryValueTyped(
    const QString& keyPath, const QString& name, const RegistryValue& value, QString* error);
// The same for several values of one key, which is then written out once.
using NamedRegistryValues = QList<QPair<QString, RegistryValue>>;
bool writeRegistryValuesTyped(
    const QString& keyPath, const NamedRegistryValues& values, QString* error);

} // namespace Platform
