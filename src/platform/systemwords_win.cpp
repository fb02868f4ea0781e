/*
 * The message texts of both Win32 disk-full codes, as FormatMessage gives them.
 */
#include "platform/systemwords.h"
#include "platform/win32error.h"

namespace Platform
{

QStringList diskFullWords()
{
    return { win32SystemWords(ERROR_DISK_FULL), win32SystemWords(ERROR_HANDLE_DISK_FULL) };
}

} // namespace Platform
