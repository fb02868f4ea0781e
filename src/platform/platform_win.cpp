// Windows: the registry through Qt's native settings, the processor through WMI.
#include "platform/platform.h"
#include "platform/win32path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <string>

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
    const UINT length
        = shell ? GetWindowsDirectoryW(dir, MAX_PATH) : GetSystemDirectoryW(dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return name;
    const QString file = name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        ? name
        : name + QStringLiteral(".exe");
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

// "[cores]name" of one Win32_Processor object; a property the object lacks contributes an
// empty name or zero cores.
static QString describedProcessor(IWbemClassObject* processor)
{
    VARIANT name;
    VARIANT cores;
    VariantInit(&name);
    VariantInit(&cores);
    processor->Get(L"Name", 0, &name, nullptr, nullptr);
    processor->Get(L"NumberOfCores", 0, &cores, nullptr, nullptr);
    const QString text = name.vt == VT_BSTR
        ? QString::fromWCharArray(name.bstrVal, int(SysStringLen(name.bstrVal)))
        : QString();
    const unsigned count = cores.vt == VT_I4 || cores.vt == VT_UI4 ? cores.uintVal : 0u;
    VariantClear(&name);
    VariantClear(&cores);
    return QStringLiteral("[%1]").arg(count) + text;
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
                *description = describedProcessor(processor);
                processor->Release();
            }
        }
    }
    CoUninitialize();
    return ok;
}

void prepareEnvironment(const QString&) { }

void restrictDllSearch()
{
    // Windows 7 has it only with KB2533623; without it, at least the working
    // folder leaves the search.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L"");
    // The network stack's own imports: winhttp, which Qt loads from the system folder to
    // ask for the proxy before the channel report, imports the DHCP client's DLL, and at
    // least one loader (Wine's) resolves that import by the usual search, the Installer's
    // own folder first. Loaded here from the system folder, every later import by that name
    // finds the module already loaded.
    // By full path, with its own imports looked for beside it first: that works on every
    // Windows, with or without the search flags.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 16)
        return;
    for (const wchar_t* dll : { L"\\dhcpcsvc.dll", L"\\dhcpcsvc6.dll" }) {
        const std::wstring path = std::wstring(system, length) + dll;
        LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
}

} // namespace Platform

namespace
{

// Before every other static initialiser (Qt's among them), so that none of them
// can pull in a delay-loaded DLL from the Installer's folder; main() calls it
// again as its first statement.
struct EarlyDllSearch {
    EarlyDllSearch() { Platform::restrictDllSearch(); }
};
__attribute__((init_priority(101))) const EarlyDllSearch earlyDllSearch;

} // namespace

namespace
{

// What another program's open handle makes a rename or delete fail with: a
// sharing violation, a lock, or access denied while a delete is pending.
bool heldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
        || error == ERROR_ACCESS_DENIED;
}

} // namespace

namespace Platform
{

// Pauses of 50 ms doubling up to 1 s, about four and a half seconds in all.
bool retryWhileHeld(const std::function<bool()>& attempt)
{
    constexpr DWORD firstPauseMs = 50;
    constexpr DWORD longestPauseMs = 1000;
    constexpr DWORD totalPauseMs = 4550;
    DWORD pause = firstPauseMs;
    DWORD paused = 0;
    for (;;) {
        if (attempt())
            return true;
        const DWORD error = GetLastError();
        if (!heldByAnother(error) || paused >= totalPauseMs) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        paused += pause;
        pause = std::min(pause * 2, longestPauseMs);
    }
}

} // namespace Platform

namespace Platform
{

// Flushing a whole volume needs a handle on the volume itself, which the elevated
// Installer may open. The volume is found by its mount point, which may be a folder on
// another volume: its own name ("\\?\Volume{...}"), never the drive letter the path starts
// with.
FlushResult flushFileSystem(const QString& path)
{
    wchar_t mount[MAX_PATH + 1] = {};
    wchar_t volume[MAX_PATH + 1] = {};
    const std::wstring native
        = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    if (!GetVolumePathNameW(native.c_str(), mount, MAX_PATH)
        || !GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH))
        return FlushResult::NotSupported; // a share: the server writes what it got
    std::wstring device(volume);
    if (!device.empty() && device.back() == L'\\')
        device.pop_back(); // the volume itself, not its root folder
    HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FlushResult::NotSupported;
    const bool ok = FlushFileBuffers(handle) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (ok)
        return FlushResult::Done;
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
            || error == ERROR_ACCESS_DENIED
        ? FlushResult::NotSupported
        : FlushResult::Failed;
}

} // namespace Platform
