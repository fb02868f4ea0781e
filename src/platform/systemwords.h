#pragma once

#include <QStringList>

namespace Platform
{

// The system's own words for "the disk is full", as the file layer puts them into a
// failure's reason ("cannot write <path>: <words>"), in the system's language.
QStringList diskFullWords();

} // namespace Platform
