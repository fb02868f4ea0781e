/*
 * Token and access-list checks for the Windows code. A token's user is read into a byte buffer,
 * and userSid reads that buffer back as a SID. isOwnAccount compares a SID with this process's own
 * user, and isTrustedAccount adds the Administrators group, LocalSystem and one fixed SID.
 * untrustedWriter walks an access list with these tests.
 */
#include "platform/trustedaccount_win.h"

#include <sddl.h>

#include <vector>

namespace Platform
{

namespace
{

    bool isTrustedInstaller(PSID sid)
    {
        PSID installer = nullptr;
        // The SID is parsed from its string on each call and freed after the comparison; a parse
        // failure counts as no match.
        if (!ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
            return false;
        const bool same = EqualSid(sid, installer);
        LocalFree(installer);
        return same;
    }

} // namespace

std::vector<char> tokenUser(HANDLE token)
{
    DWORD size = 0;
    // The first call only learns the size and fails because there is no buffer; a zero size or a
    // failing second call leaves the buffer empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        buffer.clear();
    return buffer;
}

std::vector<char> ownUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::vector<char> user = tokenUser(token);
    CloseHandle(token);
    return user;
}

PSID userSid(std::vector<char>& user)
{
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

bool isOwnAccount(PSID sid)
{
    std::vector<char> user = ownUser();
    return sid && userSid(user) && EqualSid(sid, userSid(user));
}

bool isTrustedAccount(PSID sid)
{
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid)
        || IsWellKnownSid(sid, WinLocalSystemSid) || isTrustedInstaller(sid) || isOwnAccount(sid);
}

PSID untrustedWriter(PACL acl)
{
    constexpr ACCESS_MASK changing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA
        | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER
        | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Only allow entries that apply to the object itself count: deny entries are skipped, and
        // so are inherit-only entries, which affect only children.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & changing) && !IsWellKnownSid(sid, WinCreatorOwnerSid)
            && !isTrustedAccount(sid))
            return sid;
    }
    return nullptr;
}

} // namespace Platform
