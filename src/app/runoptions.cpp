/*
 * Turns the command line into a RunOptions and keeps the one the run uses. parse() passes each
 * argument to readArgument(), which normalizes dashes, hands switches to Switches::read() and
 * gathers the pieces of a /D= folder in a Reading. After the last argument the folder is joined,
 * checked and resolved. current(), setCurrent() and ExitCode::silentOnly() share one file-level
 * RunOptions.
 */
#include "app/runoptions.h"

#include "app/switches.h"
#include "edition/folderpath.h"

namespace
{
// Holds a default RunOptions, with silent false, until setCurrent() replaces it, so silentOnly()
// reads a window run until then.
RunOptions active;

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

// Where the reading of the command line stands between arguments.
struct Reading {
    // Holds the /D= value in pieces, one per argument; parse() joins them with spaces.
    QStringList folder;
    // Set by /D= or /DIR=. From then on, a word that is not a switch extends the folder.
    bool inFolder = false;
    // Set by a bare /LOG, so that the next argument may be the file.
    bool wantsLogFile = false;
};

// Whether `name` is a switch this Installer knows, good value or not.
bool isKnownSwitch(const QString& name)
{
    // Reads into throwaway options, so probing changes nothing. Only the "unknown switch" answer
    // counts: "/STARTMENU=maybe" is known, while "/tmp/run.log" is not.
    RunOptions scratch;
    QString folder;
    bool isFolder = false;
    bool wantsLogFile = false;
    return !Switches::read(name, &scratch, &folder, &isFolder, &wantsLogFile)
                .startsWith(QLatin1String("unknown switch"));
}

void readArgument(const QString& argument, RunOptions* options, Reading* reading)
{
    const QString name = Switches::normalized(argument);
    // /LOG <file>, as MSI takes it; on Linux the file's path starts with "/" as well.
    if (reading->wantsLogFile && !isKnownSwitch(name)) {
        options->logFile = Switches::unquoted(argument);
        reading->wantsLogFile = false;
        return;
    }
    // Any other argument ends the wait: after "/LOG /S" the log keeps its default, and /S still
    // counts.
    reading->wantsLogFile = false;
    // The normalized name decides, so "-S" and "--silent" are treated as switches too.
    if (name.startsWith(QLatin1Char('/'))) {
        QString part;
        bool isFolder = false;
        const QString why
            = Switches::read(name, options, &part, &isFolder, &reading->wantsLogFile);
        // In a folder, a dashed word no switch knows is part of the folder's name.
        if (!why.isEmpty() && reading->inFolder && !argument.startsWith(QLatin1Char('/'))) {
            reading->folder.append(argument);
            return;
        }
        if (!why.isEmpty())
            options->errors << why;
        // A later /D= starts a new folder and drops the pieces of an earlier one.
        if (isFolder) {
            reading->folder = QStringList(part);
            reading->inFolder = true;
        }
    } else if (reading->inFolder) {
        // "/D=C:\Program" followed by "Files\X" becomes "C:\Program Files\X" in parse().
        reading->folder.append(argument);
    } else {
        // Before any /D=, a plain word has no meaning and is refused.
        options->errors << QStringLiteral("unexpected argument \"%1\"").arg(argument);
    }
}

} // namespace

RunOptions RunOptions::parse(const QStringList& arguments)
{
    RunOptions options;
    // The first entry is the program itself.
    options.arguments = arguments.mid(1);
    Reading reading;
    // Every argument is read, also after a fault, so that every fault is reported at once
    // and a silent run stays silent.
    for (const QString& argument : qAsConst(options.arguments))
        readArgument(argument, &options, &reading);
    if (reading.inFolder) {
        // The joined pieces are trimmed and lose surrounding quotes before they are checked.
        options.baseDir = Switches::unquoted(reading.folder.join(QLatin1Char(' ')).trimmed());
        const QString problem = Switches::folderProblem(options.baseDir);
        if (!problem.isEmpty())
            options.errors << problem;
        else
            options.baseDir = usableAbsoluteFolder(options.baseDir); // no trailing "\"
    }
    if (!options.errors.isEmpty()) {
        options.error = options.errors.join(QLatin1Char('\n'));
        // With errors present, any argument that looksSilent() accepts makes the run silent, so a
        // refused line still shows no dialog.
        for (const QString& argument : qAsConst(options.arguments))
            options.silent = options.silent || Switches::looksSilent(argument);
    }
    return options;
}

QString RunOptions::usage()
{
    // One text serves the console and the log. It lists switches and exit codes as text, so it
    // changes only when edited along with them.
    return QStringLiteral(
        "Usage: TessalyInstaller [switches] [/D=folder]\n"
        "Switches are case-insensitive and may start with /, - or --.\n"
        "\n"
        "  /?, /HELP              show this text and end (exit code 0)\n"
        "  /S, /VERYSILENT, /SILENT, /quiet, /qn, /q, /passive\n"
        "                         install without a window or any question; a reinstall\n"
        "                         is not asked, it is done. A run with no interactive\n"
        "                         desktop (a service, SYSTEM) is unattended the same way\n"
        "  /LOG=file, /LOG file   write the install log to this file (appended to when it\n"
        "                         exists); without it a new log in the temporary folder\n"
        "  /D=folder, /DIR=folder the base folder, absolute, without \".\" or \"..\" parts;\n"
        "                         quoted, or the rest of the line, spaces included\n"
        "  /STARTMENU=yes|no      start-menu shortcuts (default: yes, on a reinstall as\n"
        "                         the earlier installation had them); /NOICONS is no\n"
        "  /AUTOSTART=yes|no      start the client with Windows (default as /STARTMENU)\n"
        "  /ADDON=yes|no          the add-on's installer: offered at the finish (window)\n"
        "                         or started at the end (silent run, when offered)\n"
        "  /RUN                   a silent run starts the client at the end\n"
        "  /CLOSEAPPLICATIONS     end a running client before installing (the default)\n"
        "  /NOCLOSEAPPLICATIONS   refuse to install while the client runs (exit code 11)\n"
        "  /ALLUSERS              shortcuts for every user of the machine (as when run by\n"
        "                         SYSTEM); /CURRENTUSER: the running user's (the default)\n"
        "\n"
        "Accepted with nothing to do, and logged: /SUPPRESSMSGBOXES, /NOCANCEL, /SP-,\n"
        "/NORESTART, /RESTARTEXITCODE=, /NORESTARTAPPLICATIONS, /TASKS=, /MERGETASKS=,\n"
        "/COMPONENTS=, /TYPE=, /LANG=, /GROUP=, /NOGROUP, /LOADINF=, /SAVEINF=.\n"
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
        "/S | /VERYSILENT | /SILENT | /quiet, /LOG=file, /D=folder, /STARTMENU=yes|no, "
        "/AUTOSTART=yes|no, /ADDON=yes|no, /RUN, /CLOSEAPPLICATIONS, /NOCLOSEAPPLICATIONS, "
        "/ALLUSERS");
    // The switch list stays in English in both languages; only the sentence around it is
    // translated.
    return chinese ? QStringLiteral("命令行开关：%1。/? 显示本说明。").arg(switches)
                   : QStringLiteral("Switches: %1. /? shows this.").arg(switches);
}

QString RunOptions::summary() const
{
    const auto yesNo = [](bool value) {
        return value ? QStringLiteral("yes") : QStringLiteral("no");
    };
    // closeApplications prints "yes" for Unset as well, since ending a running client is what
    // happens without either switch.
    return QStringLiteral("silent %1, folder %2, start menu %3, auto-start %4, add-on %5, "
                          "start client %6, log %7, close the client %8, all users %9")
        .arg(yesNo(silent), baseDir.isEmpty() ? QStringLiteral("not given") : baseDir,
            choiceText(startMenu), choiceText(autoStart), choiceText(addOn), yesNo(startClient),
            logFile.isEmpty() ? QStringLiteral("default") : logFile,
            closeApplications == Choice::No ? QStringLiteral("no") : QStringLiteral("yes"),
            yesNo(allUsers));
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
    // Reads the options stored by setCurrent(): silentOnly(ExitCode::nothingToInstall) gives that
    // code under /S and 0 in a window run.
    return RunOptions::current().silent ? silentCode : 0;
}
