/*
 * Finds processes in two passes: a toolhelp snapshot keeps the ids whose short executable name
 * matches, then inspect opens each by id and checks the full image path through that handle.
 * endProcessesInside lists them this way and opens each once more with terminate access, checking
 * the image again on the very handle it ends the process with.
 */
#include "platform/processimage.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <tlhelp32.h>

namespace Platform
{

namespace
{

    QString imageOf(HANDLE process)
    {
        wchar_t path[32768];
        DWORD length = DWORD(sizeof path / sizeof path[0]);
        if (!QueryFullProcessImageNameW(process, 0, path, &length))
            return QString();
        // QueryFullProcessImageNameW gives back backslashes and sets length to the characters
        // written; the path is turned to forward slashes so below can compare with "/".
        return QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)));
    }

    bool below(const QString& image, const QString& folder)
    {
        const QString base = QDir::cleanPath(QDir::fromNativeSeparators(folder));
        // The trailing "/" keeps "C:/App" from matching "C:/Apple/x.exe"; an empty base, as from
        // the canonical path of a missing folder, matches nothing.
        return !base.isEmpty()
            && image.startsWith(base + QLatin1Char('/'), Qt::CaseInsensitive);
    }

    bool imageInside(HANDLE process, const QString& folder, const QString& fileName)
    {
        const QString image = imageOf(process);
        if (image.isEmpty()
            || QFileInfo(image).fileName().compare(fileName, Qt::CaseInsensitive) != 0)
            return false;
        // The folder is tried as given and resolved, so an image reported under the folder's
        // resolved path still matches.
        return below(image, folder) || below(image, QFileInfo(folder).canonicalFilePath());
    }

    // The handle pins the process: its id cannot pass to another one meanwhile.
    bool inspect(DWORD pid, const QString& folder, const QString& fileName, bool end)
    {
        const DWORD access = PROCESS_QUERY_LIMITED_INFORMATION | (end ? PROCESS_TERMINATE : 0);
        const HANDLE process = OpenProcess(access, FALSE, pid);
        // A process that has exited, or that refuses this access, counts as not inside and, when
        // ending, as not ended.
        if (!process)
            return false;
        bool result = imageInside(process, folder, fileName);
        if (result && end)
            result = TerminateProcess(process, 1) != 0;
        CloseHandle(process);
        return result;
    }

    std::vector<DWORD> processesNamed(const QString& fileName)
    {
        std::vector<DWORD> ids;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return ids;
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ProcessID != GetCurrentProcessId()
                && QString::fromWCharArray(entry.szExeFile)
                        .compare(fileName, Qt::CaseInsensitive) == 0)
                ids.push_back(entry.th32ProcessID);
        }
        CloseHandle(snapshot);
        return ids;
    }

} // namespace

std::vector<qint64> processesInside(const QString& folder, const QString& fileName)
{
    std::vector<qint64> found;
    if (folder.isEmpty())
        return found;
    for (const DWORD pid : processesNamed(fileName)) {
        if (inspect(pid, folder, fileName, false))
            found.push_back(qint64(pid));
    }
    return found;
}

bool endProcessesInside(const QString& folder, const QString& fileName)
{
    bool all = true;
    for (const qint64 pid : processesInside(folder, fileName))
        all = inspect(DWORD(pid), folder, fileName, true) && all;
    return all;
}

} // namespace Platform
