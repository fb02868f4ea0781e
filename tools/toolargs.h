/*
 * Compares switch text while ignoring letter case, so the tools accept a switch after either "/"
 * or "-". For example, "/IM", "-im" and "/Im" all match "im".
 */
#pragma once

#include <cctype>
#include <cstring>
#include <string>

// Windows tools take their switches with "/" or "-" and in any case.
inline bool sameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

inline bool isSwitch(const char* arg, const char* name)
{
    return (arg[0] == '/' || arg[0] == '-') && sameTextIgnoringCase(arg + 1, name);
}
