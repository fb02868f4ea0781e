// Starts a program with a command line given exactly, as a deployment tool does: the
// line is not built from separate arguments, so quotes, a backslash before a quote and
// characters outside the code page arrive as written.
//
//   launch.exe LINE_FILE CODE_FILE
//
// LINE_FILE holds the whole command line in UTF-8, program first. Waits at most two
// minutes; CODE_FILE then receives the program's exit code in decimal (all 32 bits), or
// "timeout" after ending it. Exits with 0 when the program ran, 1 otherwise.
#include <windows.h>

#include <stdio.h>

static void writeCode(const wchar_t* path, const char* text)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(file);
}

static wchar_t* readLine(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    static char bytes[65536];
    DWORD size = 0;
    ReadFile(file, bytes, sizeof bytes - 1, &size, NULL);
    CloseHandle(file);
    while (size > 0 && (bytes[size - 1] == '\n' || bytes[size - 1] == '\r'))
        --size;
    static wchar_t line[65536];
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)size, line, 65535);
    line[length] = L'\0';
    return line;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 1;
    wchar_t* line = readLine(argv[1]);
    if (!line)
        return 1;
    STARTUPINFOW startup = { sizeof startup };
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 1;
    char text[32];
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        strcpy(text, "timeout");
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        snprintf(text, sizeof text, "%lu", (unsigned long)code);
    }
    writeCode(argv[2], text);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
