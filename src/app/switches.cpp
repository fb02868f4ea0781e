/*
 * Recognizes one command-line switch at a time for RunOptions::parse(). read() tries value-less
 * flags first, then switches accepted without effect, a bare /LOG, /LOG=, /D= and /DIR=, and the
 * yes/no choices. The first match wins, and anything left over is an unknown switch. Names compare
 * case-insensitively after normalized() has turned leading dashes into "/". unquoted() and
 * folderProblem() handle the values the switches carry.
 */
#include "app/switches.h"

#include "edition/folderpath.h"
#include "edition/windowsname.h"

#include <QRegularExpression>

namespace
{

bool is(const QString& argument, const char* name)
{
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isAny(const QString& argument, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (is(argument, name))
            return true;
    }
    return false;
}

// The value after "NAME=", when `argument` is that switch.
bool valueOf(const QString& argument, const char* name, QString* value)
{
    // The prefix includes "=", so "/DIR=x" does not match "/D", and "/DX" is not taken as /D.
    const QString prefix = QLatin1String(name) + QLatin1Char('=');
    if (!argument.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    *value = Switches::unquoted(argument.mid(prefix.size()));
    return true;
}

bool readChoice(const QString& value, RunOptions::Choice* choice)
{
    // "Yes", "ON" and "1" all read as Yes. Any other value leaves the choice unchanged and returns
    // false.
    if (isAny(value, { "yes", "1", "on" }))
        *choice = RunOptions::Choice::Yes;
    else if (isAny(value, { "no", "0", "off" }))
        *choice = RunOptions::Choice::No;
    else
        return false;
    return true;
}

// Switches other installers and deployment tools pass that ask for nothing this
// Installer would do otherwise; accepted and logged with why.
QString nothingToDo(const QString& argument)
{
    if (isAny(argument, { "/SUPPRESSMSGBOXES", "/NOCANCEL", "/SP-" }))
        return QStringLiteral("an unattended run asks nothing and cannot be cancelled");
    if (isAny(argument, { "/NORESTART", "/PROMPTRESTART", "/FORCERESTART" })
        || argument.startsWith(QLatin1String("/RESTARTEXITCODE="), Qt::CaseInsensitive))
        return QStringLiteral("the Installer never restarts the machine");
    if (isAny(argument, { "/NORESTARTAPPLICATIONS", "/RESTARTAPPLICATIONS" }))
        return QStringLiteral("a client ended for the installation is not restarted (/RUN starts "
                              "the new one)");
    // A valued switch counts here only with "=": a bare "/TASKS" is not matched and ends as an
    // unknown switch.
    for (const char* valued : { "/TASKS", "/MERGETASKS", "/COMPONENTS", "/TYPE", "/LANG",
             "/GROUP", "/LOADINF", "/SAVEINF", "/PASSWORD" }) {
        QString value;
        if (valueOf(argument, valued, &value))
            return QStringLiteral("the Installer has no tasks, components, types, languages, "
                                  "groups, setting files or password to choose");
    }
    if (isAny(argument, { "/NOGROUP", "/LOGCLOSEAPPLICATIONS" }))
        return QStringLiteral("nothing to do here");
    return QString();
}

// Switches without a value; false when `argument` is none of them.
bool readFlag(const QString& argument, RunOptions* options)
{
    // Flags match only the whole argument: "/RUN=yes" is no flag, and read() refuses it as
    // unknown.
    if (isAny(argument, { "/?", "/HELP", "/H" }))
        options->help = true;
    else if (Switches::looksSilent(argument))
        options->silent = true;
    else if (is(argument, "/RUN"))
        options->startClient = true;
    else if (is(argument, "/NOICONS"))
        options->startMenu = RunOptions::Choice::No;
    else if (isAny(argument, { "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS" }))
        options->closeApplications = RunOptions::Choice::Yes;
    else if (is(argument, "/NOCLOSEAPPLICATIONS"))
        options->closeApplications = RunOptions::Choice::No;
    else if (is(argument, "/ALLUSERS"))
        options->allUsers = true;
    else if (is(argument, "/CURRENTUSER"))
        options->allUsers = false;
    else
        return false;
    return true;
}

QString readChoiceSwitch(const QString& argument, RunOptions* options, bool* matched)
{
    // Each entry points at the field it fills, so one loop serves all three switches.
    // "/ADDON=maybe" still sets matched and returns the bad value's message.
    const struct {
        const char* name;
        RunOptions::Choice* choice;
    } choices[] = { { "/STARTMENU", &options->startMenu }, { "/AUTOSTART", &options->autoStart },
        { "/ADDON", &options->addOn } };
    QString value;
    for (const auto& choice : choices) {
        if (!valueOf(argument, choice.name, &value))
            continue;
        *matched = true;
        if (!readChoice(value, choice.choice))
            return QStringLiteral("%1= takes yes or no, not \"%2\"")
                .arg(QLatin1String(choice.name), value);
        return QString();
    }
    *matched = false;
    return QString();
}

} // namespace

namespace Switches
{

QString normalized(const QString& argument)
{
    // One or two dashes become "/" only when a letter or "?" follows: "--silent" becomes
    // "/silent", while "-5" and "---x" stay unchanged.
    static const QRegularExpression dashed(QStringLiteral("^--?(?=[A-Za-z?])"));
    QString name = argument;
    return name.replace(dashed, QStringLiteral("/"));
}

bool looksSilent(const QString& argument)
{
    // Normalizes the argument itself, so the raw arguments that parse() passes also match.
    return isAny(normalized(argument),
        { "/S", "/SILENT", "/VERYSILENT", "/Q", "/QN", "/QB", "/QB-", "/QN+", "/QR", "/QUIET",
            "/PASSIVE", "/UNATTENDED" });
}

QString read(const QString& argument, RunOptions* options, QString* folder, bool* isFolder,
    bool* wantsLogFile)
{
    *isFolder = false;
    *wantsLogFile = false;
    // The outputs are cleared first, so a caller's leftovers never mark this argument as a folder
    // or a waiting log.
    if (readFlag(argument, options))
        return QString();
    const QString why = nothingToDo(argument);
    if (!why.isEmpty()) {
        options->noEffect << argument + QStringLiteral(": ") + why;
        return QString();
    }
    // The MSI-style /L*V and its variants also take the next argument as the file.
    if (isAny(argument, { "/LOG", "/L", "/L*", "/L*V", "/L*VX" })) {
        *wantsLogFile = true;
        return QString();
    }
    QString value;
    if (valueOf(argument, "/LOG", &value)) {
        options->logFile = value;
        // The value is stored even when empty, and an empty value is refused.
        return value.isEmpty() ? QStringLiteral("/LOG= needs a file name") : QString();
    }
    // The value goes straight into `folder`, and parse() checks it once the line has ended.
    if (valueOf(argument, "/D", folder) || valueOf(argument, "/DIR", folder)) {
        *isFolder = true;
        return QString();
    }
    bool matched = false;
    const QString choiceProblem = readChoiceSwitch(argument, options, &matched);
    if (matched)
        return choiceProblem;
    return QStringLiteral("unknown switch \"%1\"").arg(argument);
}

QString unquoted(const QString& value)
{
    QString text = value;
    // Quotes are removed in pairs: "C:\A B" in quotes gives C:\A B. A lone quote has size 1 and
    // loses it through chop, leaving empty text.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    return text;
}

QString folderProblem(const QString& folder)
{
    if (usableAbsoluteFolder(folder).isEmpty())
        return QStringLiteral("/D= needs an absolute folder below a drive, without \".\" or "
                              "\"..\" parts, not \"%1\"")
            .arg(folder);
    // Splits on either slash and skips empty parts, so "C:\A\\B" checks "A" and "B".
    const QStringList parts = folder.split(QRegularExpression(QStringLiteral("[\\\\/]")),
        Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        // The drive ("C:") comes first; a share's server and name are names too.
        if (i == 0 && parts.at(i).endsWith(QLatin1Char(':')))
            continue;
        QString reason;
        // isValidWindowsName() fills `reason`, which goes into the message together with the part
        // at fault.
        if (!isValidWindowsName(parts.at(i), &reason))
            return QStringLiteral("/D= has a part that cannot be a folder name on Windows: \"%1\" "
                                  "(%2)")
                .arg(parts.at(i), reason);
    }
    return QString();
}

} // namespace Switches
