#include "app/runoptions.h"

namespace
{
RunOptions active;
} // namespace

RunOptions RunOptions::parse(const QStringList& arguments)
{
    RunOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.compare(QLatin1String("/S"), Qt::CaseInsensitive) == 0) {
            options.silent = true;
        } else if (argument.compare(QLatin1String("/RUN"), Qt::CaseInsensitive) == 0) {
            options.startClient = true;
        } else if (argument.startsWith(QLatin1String("/LOG="), Qt::CaseInsensitive)) {
            options.logFile = argument.mid(5);
        } else if (argument.startsWith(QLatin1String("/D="), Qt::CaseInsensitive)) {
            options.baseDir = QStringList(arguments.mid(i)).join(QLatin1Char(' ')).mid(3).trimmed();
            break;
        }
    }
    return options;
}

const RunOptions& RunOptions::current()
{
    return active;
}

void RunOptions::setCurrent(const RunOptions& options)
{
    active = options;
}

int ExitCode::silentOnly(int silentCode)
{
    return RunOptions::current().silent ? silentCode : 0;
}
