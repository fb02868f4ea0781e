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
    // Numbers and texts of either kind become plain text of their data: Number 5 becomes Text "5",
    // as it will read back.
    return RegistryValue::text(value.data.toString());
}

RegistryValue readRegistryValueTyped(const QString& keyPath, const QString& name)
{
    const QVariant value = readRegistryValue(keyPath, name);
    if (!value.isValid())
        return {};
    // Only string lists and byte arrays keep a type of their own; a value read back in any other
    // form, a number included, becomes text.
    if (value.type() == QVariant::StringList)
        return { RegistryValue::Type::TextList, value };
    if (value.type() == QVariant::ByteArray)
        return { RegistryValue::Type::Bytes, value };
    return RegistryValue::text(value.toString());
}

bool writeRegistryValuesTyped(
    const QString& keyPath, const NamedRegistryValues& values, QString* error)
{
    // The QScopedPointer owns the key object openRegistryKey returns and deletes it on every
    // return.
    QScopedPointer<QSettings> key(openRegistryKey(keyPath));
    for (const auto& named : values) {
        const RegistryValue& value = named.second;
        if (!value.exists())
            key->remove(named.first);
        else if (value.type == RegistryValue::Type::TextList
            || value.type == RegistryValue::Type::Bytes)
            key->setValue(named.first, value.data);
        else
            key->setValue(named.first, value.data.toString());
    }
    // All values are set first and written out with one sync, whose status tells whether the key
    // was written.
    key->sync();
    if (key->status() == QSettings::NoError)
        return true;
    *error = QStringLiteral("cannot write the registry key ") + keyPath;
    return false;
}

bool writeRegistryValueTyped(
    const QString& keyPath, const QString& name, const RegistryValue& value, QString* error)
{
    // One value goes as a list of one, sharing the single write.
    return writeRegistryValuesTyped(keyPath, { { name, value } }, error);
}

} // namespace Platform
