/*
 * Works on C runtime descriptors wrapped around Windows file handles: openForReading makes one
 * with _open_osfhandle, and the other calls take the handle back with _get_osfhandle for ReadFile
 * and WriteFile. Reads give their offset in an OVERLAPPED, while writes go at the file's current
 * position.
 */
#include "platform/rawfile.h"

#include "platform/win32error.h"
#include "platform/win32path.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Platform
{

namespace
{

    HANDLE handleOf(int fd)
    {
        return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    }

    // At most this much per call: ReadFile and WriteFile count in 32 bits.
    constexpr qint64 mostPerCall = 1 << 30;

} // namespace

int openForReading(const QString& path)
{
    const std::wstring native = win32LongPath(QDir::toNativeSeparators(path)).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    // On success the descriptor owns the handle and _close closes both; on failure the handle is
    // still ours to close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

qint64 readAt(int fd, quint64 offset, char* into, qint64 size)
{
    const HANDLE handle = handleOf(fd);
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at {};
        const quint64 position = offset + quint64(done);
        at.Offset = DWORD(position);
        // The offset is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.OffsetHigh = DWORD(position >> 32);
        DWORD got = 0;
        const DWORD wanted = DWORD(qMin(size - done, mostPerCall));
        if (!ReadFile(handle, into + done, wanted, &got, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeAll(int fd, const char* data, qint64 size, QString* why)
{
    // Whole: each call costs a trip through the file system's filters (a scanner among
    // them), so fewer and larger writes cost less.
    const HANDLE handle = handleOf(fd);
    for (qint64 done = 0; done < size;) {
        DWORD put = 0;
        if (!WriteFile(handle, data + done, DWORD(qMin(size - done, mostPerCall)), &put, nullptr)) {
            *why = win32SystemWords(GetLastError());
            return false;
        }
        // A call that succeeds yet takes nothing is reported as a full disk, so the loop cannot
        // spin.
        if (put == 0) {
            *why = win32SystemWords(ERROR_DISK_FULL);
            return false;
        }
        done += put;
    }
    return true;
}

bool closeFile(int fd, QString* why)
{
    if (_close(fd) == 0)
        return true;
    *why = win32SystemWords(GetLastError());
    return false;
}

bool closingIsCostly()
{
    return true;
}

} // namespace Platform
