#pragma once

#include <QString>
#include <QStringList>

// Splits a Windows command line into its arguments, program first, as the C runtime
// does: blanks separate outside quotes, 2n backslashes before a quote are n and the
// quote opens or closes, 2n+1 are n and a literal quote. One difference, for what
// scripts write: inside quotes, backslashes before a quote that ends the argument
// (a blank or the line's end follows) stay backslashes and the quote closes, so
// /DIR="C:\Program Files\Farm\" is the folder, not a folder name with a quote in it.
QStringList splitWindowsCommandLine(const QString& line);
