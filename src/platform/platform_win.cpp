// Windows: the registry through Qt's native settings, the processor through WMI.
#include "platform/platform.h"

#include <QFile>
#include <QSettings>

#include <windows.h>

#include <oleauto.h>
#include <wbemidl.h>

namespace
{

constexpr LONG wmiWaitMs = 10000;

// Releases a COM interface when the scope ends, on every path.
template <typename T> struct ComRelease {
    T* ptr = nullptr;
    ~ComRelease()
    {
        if (ptr)
            ptr->Release();
    }
};

// A BSTR for the call it is passed to, freed afterwards. Plain SysAllocString
// keeps the build free of the compiler-specific COM support library.
class Bstr
{
public:
    explicit Bstr(const wchar_t* text)
        : value(SysAllocString(text))
    {
    }
    ~Bstr() { SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return value; }

private:
    BSTR value;
};

// QSettings creates a key merely to read from it, so look before asking it.
// A root other than the two the Installer uses is left to QSettings.
bool registryKeyExists(const QString& keyPath)
{
    struct Root {
        const char* name;
        HKEY handle;
    };
    static const Root roots[] = { { "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
        { "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE } };
    const QString path = QString(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const Root& root : roots) {
        const QLatin1String name(root.name);
        if (!path.startsWith(name, Qt::CaseInsensitive)
            || (path.size() > name.size() && path.at(name.size()) != QLatin1Char('\\')))
            continue;
        const QString subKey = path.mid(name.size() + 1);
        HKEY key = nullptr;
        if (RegOpenKeyExW(
                root.handle, reinterpret_cast<const wchar_t*>(subKey.utf16()), 0, KEY_READ, &key)
            != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    return true;
}

} // namespace

namespace Platform
{

QSettings* openRegistryKey(const QString& keyPath)
{
    return new QSettings(keyPath, QSettings::NativeFormat);
}

QVariant readRegistryValue(const QString& keyPath, const QString& valueName)
{
    if (!registryKeyExists(keyPath))
        return QVariant();
    QSettings key(keyPath, QSettings::NativeFormat);
    return key.value(valueName, QVariant());
}

QString systemTool(const QString& name)
{
    wchar_t dir[MAX_PATH];
    const bool shell = name.compare(QLatin1String("explorer"), Qt::CaseInsensitive) == 0;
    const UINT length = shell ? GetWindowsDirectoryW(dir, MAX_PATH) : GetSystemDirectoryW(dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return name;
    const QString file = name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
    return QString::fromWCharArray(dir, int(length)) + QLatin1Char('\\') + file;
}

QString fsPath(const QString& path)
{
    return path;
}

bool isAbsolutePath(const QString& path)
{
    auto isSeparator = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    const ushort drive = path.size() >= 3 ? path.at(0).unicode() | 0x20 : 0;
    if (drive >= 'a' && drive <= 'z' && path.at(1) == QLatin1Char(':') && isSeparator(path.at(2)))
        return true;
    // "\\server\share"; a lone "\" is the current drive's root, not a root of its own.
    return path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1));
}

QString shellFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

void makeRemovable(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::WriteOwner);
}

bool processorDescription(QString* description)
{
    if (FAILED(CoInitialize(nullptr)))
        return false;

    bool ok = false;
    {
        HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
            CoUninitialize();
            return false;
        }

        ComRelease<IWbemLocator> locator;
        ComRelease<IWbemServices> services;
        ComRelease<IEnumWbemClassObject> results;
        hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
            reinterpret_cast<void**>(&locator.ptr));
        if (SUCCEEDED(hr))
            hr = locator.ptr->ConnectServer(Bstr(L"ROOT\\CIMV2"), nullptr, nullptr, nullptr, 0,
                nullptr, nullptr, &services.ptr);
        if (SUCCEEDED(hr))
            hr = CoSetProxyBlanket(services.ptr, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        if (SUCCEEDED(hr))
            hr = services.ptr->ExecQuery(Bstr(L"WQL"), Bstr(L"SELECT * FROM Win32_Processor"),
                WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &results.ptr);
        if (SUCCEEDED(hr)) {
            ok = true;
            for (;;) {
                IWbemClassObject* processor = nullptr;
                ULONG returned = 0;
                // Bounded: a stuck WMI service must not hold the finish screen back.
                results.ptr->Next(wmiWaitMs, 1, &processor, &returned);
                if (returned == 0 || !processor)
                    break;
                VARIANT name;
                VARIANT cores;
                VariantInit(&name);
                VariantInit(&cores);
                processor->Get(L"Name", 0, &name, nullptr, nullptr);
                processor->Get(L"NumberOfCores", 0, &cores, nullptr, nullptr);
                // A property the object lacks contributes an empty name or zero cores.
                const QString text = name.vt == VT_BSTR
                    ? QString::fromWCharArray(name.bstrVal, int(SysStringLen(name.bstrVal)))
                    : QString();
                const unsigned count = cores.vt == VT_I4 || cores.vt == VT_UI4 ? cores.uintVal : 0u;
                *description = QStringLiteral("[%1]").arg(count) + text;
                VariantClear(&name);
                VariantClear(&cores);
                processor->Release();
            }
        }
    }
    CoUninitialize();
    return ok;
}

void prepareEnvironment(const QString&) { }

} // namespace Platform
