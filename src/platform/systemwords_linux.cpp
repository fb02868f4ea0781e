/*
 * Both errno texts, for a full device and a used-up quota, decoded from the locale's 8-bit
 * encoding.
 */
#include "platform/systemwords.h"

#include <cerrno>
#include <cstring>

namespace Platform
{

QStringList diskFullWords()
{
    return { QString::fromLocal8Bit(std::strerror(ENOSPC)),
        QString::fromLocal8Bit(std::strerror(EDQUOT)) };
}

} // namespace Platform
