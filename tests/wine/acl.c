// Prints how a file or folder's access list is made up, for checks of what the Installer
// set: whether it is protected from inheritance, and how many of its entries are
// inherited and how many explicit.
//
//   acl.exe PATH     ->  "protected=0 inherited=3 explicit=0"
//
// Exits with 1 when the access list cannot be read.
#include <windows.h>
#include <aclapi.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 1;
    PACL dacl = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL,
            &dacl, NULL, &descriptor)
        != ERROR_SUCCESS)
        return 1;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    int inherited = 0;
    int explicitEntries = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = NULL;
        if (!GetAce(dacl, i, (void**)&ace))
            continue;
        if (ace->AceFlags & INHERITED_ACE)
            ++inherited;
        else
            ++explicitEntries;
    }
    printf("protected=%d inherited=%d explicit=%d\n", (control & SE_DACL_PROTECTED) ? 1 : 0,
        inherited, explicitEntries);
    LocalFree(descriptor);
    return 0;
}
