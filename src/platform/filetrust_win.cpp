/*
 * Judges a path on Windows by its attributes, owner and access list. A reparse point, or security
 * that cannot be read, counts as changeable, and an untrusted owner is reported by its SID. For a
 * trusted owner, the access list goes to untrustedWriter, and any non-null answer is reported.
 */
#include "platform/filetrust.h"

#include "platform/trustedaccount_win.h"
#include "platform/win32path.h"

#include <QDir>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace Platform
{

namespace
{

    // The trusted accounts, and the owner of what is made (it is given to the maker).
    bool isTrusted(PSID sid)
    {
        return IsWellKnownSid(sid, WinCreatorOwnerSid) || isTrustedAccount(sid);
    }

    QString nameOf(PSID sid)
    {
        wchar_t* text = nullptr;
        // The string is allocated by the system and freed with LocalFree; on failure a generic
        // name is shown instead.
        if (!ConvertSidToStringSidW(sid, &text))
            return QStringLiteral("another account");
        const QString shown = QString::fromWCharArray(text);
        LocalFree(text);
        return shown;
    }

} // namespace

bool othersCanChange(const QString& path, QString* reason)
{
    const std::wstring native = win32LongPath(QDir::toNativeSeparators(path)).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    // Any failure of GetFileAttributesW returns false here, not only a missing path.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *reason = path + QStringLiteral(" is a link");
        return true;
    }
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // owner and acl point inside descriptor, so descriptor is freed only after nameOf has used
    // writer.
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &acl,
            nullptr, &descriptor)
        != ERROR_SUCCESS) {
        *reason = path + QStringLiteral(": its access cannot be read");
        return true;
    }
    PSID writer = isTrusted(owner) ? untrustedWriter(acl) : owner;
    if (writer)
        *reason = path
            + (writer == owner ? QString(QStringLiteral(" belongs to "))
                               : QString(QStringLiteral(" can be changed by ")))
            + nameOf(writer);
    else if (!acl) // no access list at all: everyone may do anything
        *reason = path + QStringLiteral(" can be changed by everyone");
    LocalFree(descriptor);
    // True when a writer was found or when the access list is null.
    return writer != nullptr || !acl;
}

} // namespace Platform
