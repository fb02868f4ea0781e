// Holds the client executable of a fresh installation open as a virus scanner
// would: readable and writable by others, but not deletable or renamable.
//
//   holder.exe PARENT PREFIX NAME CUE HOLD_MS LOG [RELEASE]
//
// Waits for PARENT\PREFIX*\NAME to appear and opens it. Once CUE appears beside
// it (a file the Installer writes just before renaming or replacing NAME), keeps
// it open HOLD_MS longer, or until the file RELEASE exists when given (HOLD_MS
// then bounds the wait). LOG receives "held", then "released" or "missed".
#include <windows.h>

#include <wchar.h>

static void note(const wchar_t* log, const char* line)
{
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
}

static BOOL exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The first PARENT\PREFIX* folder, or FALSE while there is none.
static BOOL findFolder(const wchar_t* parent, const wchar_t* prefix, wchar_t* folder)
{
    wchar_t pattern[MAX_PATH];
    swprintf(pattern, MAX_PATH, L"%ls\\%ls*", parent, prefix);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(search);
    swprintf(folder, MAX_PATH, L"%ls\\%ls", parent, found.cFileName);
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7)
        return 2;
    const wchar_t* log = argv[6];
    const DWORD holdMs = (DWORD)_wtoi(argv[5]);
    wchar_t folder[MAX_PATH];
    wchar_t target[MAX_PATH];
    wchar_t cue[MAX_PATH];

    HANDLE held = INVALID_HANDLE_VALUE;
    for (int tries = 0; held == INVALID_HANDLE_VALUE; ++tries) {
        if (tries > 60000)
            return 1;
        if (findFolder(argv[1], argv[2], folder)) {
            swprintf(target, MAX_PATH, L"%ls\\%ls", folder, argv[3]);
            held = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        }
        if (held == INVALID_HANDLE_VALUE)
            Sleep(5);
    }
    note(log, "held");

    swprintf(cue, MAX_PATH, L"%ls\\%ls", folder, argv[4]);
    while (!exists(cue))
        Sleep(5);
    for (DWORD waited = 0; waited < holdMs; waited += 20) {
        if (argc > 7 && exists(argv[7]))
            break;
        Sleep(20);
    }
    CloseHandle(held);
    // Still there under its name: nobody got to rename or delete it while held.
    note(log, exists(target) ? "released" : "missed");
    return 0;
}
