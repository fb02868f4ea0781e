// Stands in for the programs the Installer starts under Wine (the client, the
// add-on setup): it appends its command line to "<own path>.started" so that
// the test can see it ran, and how.
#include <windows.h>

#include <wchar.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;

    wchar_t path[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    wcscat(path, L".started");

    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    char line[4096];
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, GetCommandLineW(), -1, line, (int)sizeof line - 2, NULL, NULL);
    if (size > 0) {
        line[size - 1] = '\n';
        DWORD written = 0;
        WriteFile(file, line, (DWORD)size, &written, NULL);
    }
    CloseHandle(file);
    return 0;
}
