#include "app/runoptions.h"

#include "edition/folderpath.h"

namespace
{
RunOptions active;

bool is(const QString& argument, const char* name)
{
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The value after "NAME=", when `argument` is that switch.
bool valueOf(const QString& argument, const char* name, QString* value)
{
    const QString prefix = QLatin1String(name) + QLatin1Char('=');
    if (!argument.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    *value = argument.mid(prefix.size());
    return true;
}

bool readChoice(const QString& value, RunOptions::Choice* choice)
{
    for (const char* yes : { "yes", "1", "on" }) {
        if (is(value, yes)) {
            *choice = RunOptions::Choice::Yes;
            return true;
        }
    }
    for (const char* no : { "no", "0", "off" }) {
        if (is(value, no)) {
            *choice = RunOptions::Choice::No;
            return true;
        }
    }
    return false;
}

QString choiceText(RunOptions::Choice choice)
{
    switch (choice) {
    case RunOptions::Choice::Yes:
        return QStringLiteral("yes");
    case RunOptions::Choice::No:
        return QStringLiteral("no");
    case RunOptions::Choice::Unset:
        break;
    }
    return QStringLiteral("not given");
}

// Reads one switch into `options`; a folder switch leaves its value in `folder` and sets
// `isFolder`. Returns why the switch is refused, empty when it is not.
QString readSwitch(const QString& argument, RunOptions* options, QString* folder, bool* isFolder)
{
    QString value;
    *isFolder = false;
    if (is(argument, "/?") || is(argument, "/HELP")) {
        options->help = true;
    } else if (is(argument, "/S") || is(argument, "/SILENT") || is(argument, "/VERYSILENT")) {
        options->silent = true;
    } else if (is(argument, "/SUPPRESSMSGBOXES") || is(argument, "/NORESTART")
        || is(argument, "/LOG")) {
        // Silent runs show no message, and the Installer never restarts the machine;
        // /LOG alone asks for the log every run writes anyway.
    } else if (is(argument, "/RUN")) {
        options->startClient = true;
    } else if (valueOf(argument, "/LOG", &value)) {
        options->logFile = value;
        if (value.isEmpty())
            return QStringLiteral("/LOG= needs a file name");
    } else if (valueOf(argument, "/D", folder) || valueOf(argument, "/DIR", folder)) {
        *isFolder = true;
    } else if (valueOf(argument, "/STARTMENU", &value)) {
        if (!readChoice(value, &options->startMenu))
            return QStringLiteral("/STARTMENU= takes yes or no, not \"%1\"").arg(value);
    } else if (valueOf(argument, "/AUTOSTART", &value)) {
        if (!readChoice(value, &options->autoStart))
            return QStringLiteral("/AUTOSTART= takes yes or no, not \"%1\"").arg(value);
    } else if (valueOf(argument, "/ADDON", &value)) {
        if (!readChoice(value, &options->addOn))
            return QStringLiteral("/ADDON= takes yes or no, not \"%1\"").arg(value);
    } else {
        return QStringLiteral("unknown switch \"%1\"").arg(argument);
    }
    return QString();
}

} // namespace

RunOptions RunOptions::parse(const QStringList& arguments)
{
    RunOptions options;
    options.arguments = arguments.mid(1);
    QStringList folder;
    bool inFolder = false;
    // Every argument is read, also after a fault, so that a silent run stays silent;
    // the first fault is the one reported.
    auto refuse = [&options](const QString& why) {
        if (options.error.isEmpty())
            options.error = why;
    };
    for (const QString& argument : qAsConst(options.arguments)) {
        if (argument.startsWith(QLatin1Char('/'))) {
            QString part;
            bool isFolder = false;
            const QString why = readSwitch(argument, &options, &part, &isFolder);
            if (!why.isEmpty())
                refuse(why);
            if (isFolder) {
                folder = QStringList(part);
                inFolder = true;
            }
        } else if (inFolder) {
            folder.append(argument);
        } else {
            refuse(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        }
    }
    if (inFolder) {
        options.baseDir = folder.join(QLatin1Char(' ')).trimmed();
        // The same rules as a folder the registry names: absolute, no "." or ".." part.
        if (usableAbsoluteFolder(options.baseDir).isEmpty())
            refuse(QStringLiteral("/D= needs an absolute folder below a drive, without \".\" "
                                  "or \"..\" parts, not \"%1\"")
                       .arg(options.baseDir));
    }
    return options;
}

QString RunOptions::usage()
{
    return QStringLiteral(
        "Usage: TessalyInstaller [switches] [/D=folder]\n"
        "\n"
        "  /?, /HELP              show this text and end (exit code 0)\n"
        "  /S, /SILENT, /VERYSILENT\n"
        "                         install without a window or any question; a reinstall\n"
        "                         is not asked, it is done\n"
        "  /SUPPRESSMSGBOXES      accepted; a silent run shows no message anyway\n"
        "  /NORESTART             accepted; the Installer never restarts the machine\n"
        "  /LOG=file              write the install log to this file (appended to when it\n"
        "                         exists); without it a new log in the temporary folder\n"
        "  /STARTMENU=yes|no      start-menu shortcuts (default: yes, on a reinstall as\n"
        "                         the earlier installation had them)\n"
        "  /AUTOSTART=yes|no      start the client with Windows (default as /STARTMENU)\n"
        "  /ADDON=yes|no          the add-on's installer: offered at the finish (window)\n"
        "                         or started at the end (silent run, when offered)\n"
        "  /RUN                   a silent run starts the client at the end\n"
        "  /D=folder, /DIR=folder the base folder, absolute, without \".\" or \"..\" parts;\n"
        "                         takes the rest of the line, spaces included\n"
        "\n"
        "Exit codes (a window run that refuses says why and ends with 0):\n"
        "     0 installed (or nothing to do in a window run)\n"
        "     1 a step failed; what it did was taken back\n"
        "     3 3ds Max runs\n"
        "     4 a partner edition over the installed general edition\n"
        "     7 the log cannot be written\n"
        "     9 nothing to install\n"
        "    10 a folder or file in use can be written by another user\n"
        "    11 the client runs and /NOCLOSEAPPLICATIONS keeps it\n"
        "    12 files.zip is damaged\n"
        "    13 the package does not match its manifest\n"
        "   112 the disk is full\n"
        "  1602 cancelled\n"
        "  1618 another Installer runs; try again later\n"
        "  1639 bad command line\n");
}

QString RunOptions::shortUsage(bool chinese)
{
    const QString switches = QStringLiteral(
        "/S | /SILENT | /VERYSILENT, /SUPPRESSMSGBOXES, /NORESTART, /LOG=file, "
        "/STARTMENU=yes|no, /AUTOSTART=yes|no, /ADDON=yes|no, /RUN, /D=folder (last)");
    return chinese ? QStringLiteral("命令行开关：%1。/? 显示本说明。").arg(switches)
                   : QStringLiteral("Switches: %1. /? shows this.").arg(switches);
}

QString RunOptions::summary() const
{
    return QStringLiteral("silent %1, folder %2, start menu %3, auto-start %4, add-on %5, "
                          "start client %6, log %7")
        .arg(silent ? QStringLiteral("yes") : QStringLiteral("no"),
            baseDir.isEmpty() ? QStringLiteral("not given") : baseDir, choiceText(startMenu),
            choiceText(autoStart), choiceText(addOn),
            startClient ? QStringLiteral("yes") : QStringLiteral("no"),
            logFile.isEmpty() ? QStringLiteral("default") : logFile);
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
