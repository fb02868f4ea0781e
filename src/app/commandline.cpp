/*
 * Splits a Windows command line in a single left-to-right scan. readProgram takes the program name
 * with no escape handling and returns where the arguments begin. splitWindowsCommandLine walks the
 * rest, handing each run of backslashes to readBackslashes, which can change the shared inQuotes
 * state. Only space and tab count as blanks.
 */
#include "app/commandline.h"

namespace
{

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The program's name: quoted or up to the first blank, with no escapes. Returns where
// the arguments begin.
int readProgram(const QString& line, QString* program)
{
    int i = 0;
    if (line.startsWith(QLatin1Char('"'))) {
        const int close = line.indexOf(QLatin1Char('"'), 1);
        *program = line.mid(1, close < 0 ? -1 : close - 1);
        // An unclosed quote makes the rest of the line the program name, leaving no arguments. For
        // example, `"C:\a b` gives the program `C:\a b`.
        i = close < 0 ? line.size() : close + 1;
    } else {
        while (i < line.size() && !isBlank(line.at(i)))
            ++i;
        *program = line.left(i);
    }
    return i;
}

// Backslashes from `i` on and what they mean before a quote; advances `i` past them.
void readBackslashes(const QString& line, int* i, QString* argument, bool* inQuotes)
{
    int count = 0;
    while (*i < line.size() && line.at(*i) == QLatin1Char('\\')) {
        ++count;
        ++*i;
    }
    // Backslashes not followed by a quote are kept as written, so `C:\dir\x` keeps both.
    if (*i >= line.size() || line.at(*i) != QLatin1Char('"')) {
        argument->append(QString(count, QLatin1Char('\\')));
        return;
    }
    const bool endsArgument = *i + 1 >= line.size() || isBlank(line.at(*i + 1));
    // The exception for script-written paths: `"C:\Farm\"` followed by a blank has one backslash
    // inside quotes. That yields `C:\Farm\` and the quote closes.
    if (count % 2 == 1 && *inQuotes && endsArgument) {
        argument->append(QString(count, QLatin1Char('\\')));
        *inQuotes = false;
    } else {
        // Otherwise, three backslashes and a quote give one backslash and a literal quote. Two
        // backslashes give one backslash, and the quote toggles quoting.
        argument->append(QString(count / 2, QLatin1Char('\\')));
        if (count % 2 == 1)
            argument->append(QLatin1Char('"'));
        else
            *inQuotes = !*inQuotes;
    }
    // Steps past the quote that was just consumed.
    ++*i;
}

} // namespace

QStringList splitWindowsCommandLine(const QString& line)
{
    QString program;
    int i = readProgram(line, &program);
    // The program is always the first element; a line starting with a blank gives an empty one.
    QStringList arguments { program };
    QString argument;
    // inArgument tells an empty quoted argument `""`, which is kept as an empty string, from plain
    // blanks, which add nothing.
    bool inArgument = false;
    bool inQuotes = false;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (isBlank(c) && !inQuotes) {
            if (inArgument)
                arguments << argument;
            argument.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            readBackslashes(line, &i, &argument, &inQuotes);
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            ++i;
        } else {
            argument.append(c);
            ++i;
        }
    }
    if (inArgument)
        arguments << argument;
    return arguments;
}
