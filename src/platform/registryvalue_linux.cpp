// The stand-in registry keeps no types: a number is written as its digits and reads back
// as text, as every other value does. Lists and bytes keep their form.
#include "platform/platform.h"
#include "platform/registryvalue.h"

#include <QScopedPointer>
#include <QSettings>

namespace Platform
{

RegistryValue storedForm(const RegistryValue& value)
{
    if (value.type == RegistryValue::Type::TextList || value.type == RegistryValue::Type::Bytes
        || !value.exists())
        return value;
    return RegistryValue::text(value.data.toString());
}

RegistryValue readRegistryValueTyped(const QString& keyPath, const QString& name)
{
    const QVariant value = readRegistryValue(keyPath, name);
    if (!value.isValid())
        return {};
    if (value.type() == QVariant::StringList)
        return { RegistryValue::Type::TextList, value };
    if (value.type() == QVariant::ByteArray)
        return { RegistryValue::Type::Bytes, value };
    return RegistryValue::text(value.toString());
}

bool writeRegistryValueTyped(
    const QString& keyPath, const QString& name, const RegistryValue& value, QString* error)
{
    QScopedPointer<QSettings> key(openRegistryKey(keyPath));
    if (!value.exists())
        key->remove(name);
    else if (value.type == RegistryValue::Type::TextList || value.type == RegistryValue::Type::Bytes)
        key->setValue(name, value.data);
    else
        key->setValue(name, value.data.toString());
    key->sync();
    if (key->status() == QSettings::NoError)
        return true;
    *error = QStringLiteral("cannot write the registry value ") + keyPath + QLatin1Char('\\')
        + name;
    return false;
}

} // namespace Platform
