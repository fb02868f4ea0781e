#pragma once

#include <windows.h>

#include <vector>

namespace Platform
{

// The user of the token, in the token's own buffer (TOKEN_USER); empty when it cannot be read.
std::vector<char> tokenUser(HANDLE token);
// The same for the account this process runs as.
std::vector<char> ownUser();
// The SID in such a buffer; null for an empty one.
PSID userSid(std::vector<char>& user);
bool isOwnAccount(PSID sid);

// Administrators, SYSTEM, TrustedInstaller (which owns the system's own folders) and the
// account the Installer runs as: the owners and writers that cannot be another user.
bool isTrustedAccount(PSID sid);

// The first account that the access list lets write, change the access or delete and that is
// neither trusted nor the creator-owner placeholder; null when there is none.
PSID untrustedWriter(PACL acl);

} // namespace Platform
