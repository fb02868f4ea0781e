// Registry values with their types, through the registry's own calls: Qt's settings write
// every text as REG_SZ and read a REG_EXPAND_SZ as plain text.
#include "platform/registryvalue.h"
#include "platform/win32error.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace Platform
{

namespace
{

    // The root and the rest of "HKEY_CURRENT_USER\..." or "HKEY_LOCAL_MACHINE\...".
    bool splitKey(const QString& keyPath, HKEY* root, QString* subKey)
    {
        // Both separators are accepted and the hive is compared in upper case: "hkcu/Software/X"
        // gives HKEY_CURRENT_USER and "Software\X". A path with no separator names the hive
        // itself, with an empty subkey.
        const QString path = QString(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
        const int cut = path.indexOf(QLatin1Char('\\'));
        const QString hive = (cut < 0 ? path : path.left(cut)).toUpper();
        *subKey = cut < 0 ? QString() : path.mid(cut + 1);
        if (hive == QLatin1String("HKEY_CURRENT_USER") || hive == QLatin1String("HKCU"))
            *root = HKEY_CURRENT_USER;
        else if (hive == QLatin1String("HKEY_LOCAL_MACHINE") || hive == QLatin1String("HKLM"))
            *root = HKEY_LOCAL_MACHINE;
        else
            return false;
        return true;
    }

    const wchar_t* wide(const QString& text)
    {
        // The pointer is the QString's own null-terminated buffer, valid only while that QString
        // lives, so callers pass named locals.
        return reinterpret_cast<const wchar_t*>(text.utf16());
    }

    QStringList splitList(const std::vector<BYTE>& data)
    {
        const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
        const int count = int(data.size() / sizeof(wchar_t));
        // Items are separated by NULs and the list ends with an extra one: "a\0b\0\0" splits into
        // "a", "b", "", "", and the trailing empty items are dropped.
        QStringList items = QString::fromWCharArray(chars, count).split(QChar(0));
        while (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        return items;
    }

    RegistryValue decode(DWORD type, const std::vector<BYTE>& data)
    {
        const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
        QString text = QString::fromWCharArray(chars, int(data.size() / sizeof(wchar_t)));
        // Trailing NULs are dropped; the text is made for every type but used only for the string
        // ones.
        while (text.endsWith(QChar(0)))
            text.chop(1);
        quint64 number = 0;
        // At most eight bytes are copied into a zeroed number, so a 4-byte DWORD fills the low
        // half and the rest stays 0.
        std::memcpy(&number, data.data(), qMin<size_t>(data.size(), sizeof(number)));
        switch (type) {
        case REG_SZ:
            return { RegistryValue::Type::Text, text };
        case REG_EXPAND_SZ:
            return { RegistryValue::Type::ExpandableText, text };
        case REG_MULTI_SZ:
            return { RegistryValue::Type::TextList, splitList(data) };
        case REG_DWORD:
            return { RegistryValue::Type::Number, quint32(number) };
        case REG_QWORD:
            return { RegistryValue::Type::Number64, number };
        default:
            // Every other registry type, REG_BINARY among them, is kept as bytes and written back
            // as REG_BINARY.
            return { RegistryValue::Type::Bytes,
                QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())) };
        }
    }

    std::vector<BYTE> encode(const RegistryValue& value, DWORD* type)
    {
        QByteArray bytes;
        const auto textBytes = [](const QString& text) {
            return QByteArray(reinterpret_cast<const char*>(text.utf16()),
                int((text.size() + 1) * sizeof(wchar_t)));
        };
        switch (value.type) {
        case RegistryValue::Type::Number: {
            *type = REG_DWORD;
            const quint32 number = value.data.toUInt();
            bytes = QByteArray(reinterpret_cast<const char*>(&number), sizeof(number));
            break;
        }
        case RegistryValue::Type::Number64: {
            *type = REG_QWORD;
            const quint64 number = value.data.toULongLong();
            bytes = QByteArray(reinterpret_cast<const char*>(&number), sizeof(number));
            break;
        }
        case RegistryValue::Type::TextList:
            *type = REG_MULTI_SZ;
            for (const QString& item : value.data.toStringList())
                bytes += textBytes(item);
            // The final NUL closes the list: ["a","b"] becomes a\0b\0\0, ten bytes, and an empty
            // list a single NUL.
            bytes += QByteArray(sizeof(wchar_t), '\0');
            break;
        case RegistryValue::Type::Bytes:
            *type = REG_BINARY;
            bytes = value.data.toByteArray();
            break;
        // Text and expandable text land here, the latter as REG_EXPAND_SZ; Absent does not, since
        // writeRegistryValueTyped deletes instead.
        default:
            *type = value.type == RegistryValue::Type::ExpandableText ? REG_EXPAND_SZ : REG_SZ;
            bytes = textBytes(value.data.toString());
        }
        return std::vector<BYTE>(bytes.cbegin(), bytes.cend());
    }

} // namespace

RegistryValue storedForm(const RegistryValue& value)
{
    return value;
}

RegistryValue readRegistryValueTyped(const QString& keyPath, const QString& name)
{
    HKEY root = nullptr;
    QString subKey;
    HKEY key = nullptr;
    if (!splitKey(keyPath, &root, &subKey)
        || RegOpenKeyExW(root, wide(subKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
    // The first call passes no buffer and only learns the size and type; a missing value fails
    // here and reads as Absent.
    LONG code = RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size);
    for (int attempt = 0; code == ERROR_SUCCESS && attempt < 3; ++attempt) {
        // The buffer gets one character more than reported; on ERROR_MORE_DATA the needed size
        // comes back in got and the loop tries again, at most three times.
        data.resize(size + sizeof(wchar_t));
        DWORD got = DWORD(data.size());
        code = RegQueryValueExW(key, wide(name), nullptr, &type, data.data(), &got);
        if (code == ERROR_SUCCESS) {
            data.resize(got);
            break;
        }
        if (code == ERROR_MORE_DATA) {
            size = got;
            code = ERROR_SUCCESS; // grown meanwhile: once more
        }
    }
    RegCloseKey(key);
    return code == ERROR_SUCCESS ? decode(type, data) : RegistryValue();
}

bool writeRegistryValueTyped(
    const QString& keyPath, const QString& name, const RegistryValue& value, QString* error)
{
    HKEY root = nullptr;
    QString subKey;
    HKEY key = nullptr;
    LONG code = ERROR_INVALID_PARAMETER;
    if (splitKey(keyPath, &root, &subKey))
        code = RegCreateKeyExW(root, wide(subKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
            nullptr);
    if (code == ERROR_SUCCESS) {
        if (!value.exists()) {
            code = RegDeleteValueW(key, wide(name));
            // Removing a value that is not there counts as done, so writing Absent twice succeeds
            // both times.
            if (code == ERROR_FILE_NOT_FOUND)
                code = ERROR_SUCCESS;
        } else {
            DWORD type = REG_SZ;
            const std::vector<BYTE> data = encode(value, &type);
            code = RegSetValueExW(key, wide(name), 0, type, data.data(), DWORD(data.size()));
        }
        RegCloseKey(key);
    }
    if (code == ERROR_SUCCESS)
        return true;
    *error = win32SystemError(
        QStringLiteral("cannot write the registry value"), keyPath + QLatin1Char('\\') + name, code);
    return false;
}

bool writeRegistryValuesTyped(
    const QString& keyPath, const NamedRegistryValues& values, QString* error)
{
    for (const auto& value : values) {
        // Each value is written on its own and the first failure stops the rest, leaving the
        // earlier ones written.
        if (!writeRegistryValueTyped(keyPath, value.first, value.second, error))
            return false;
    }
    return true;
}

} // namespace Platform
