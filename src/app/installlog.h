#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>


// Lines for the developer's debug stream only, never for the install log: traces
// with the program's internal names that tell support nothing.
Q_DECLARE_LOGGING_CATEGORY(developerTrace)

// The plain-text log of one run, for support: a header (the Installer, the system, the
// user, the command line, the options), the edition and folder, each step with its
// outcome and time, failed file operations, what a take-back undid, and the exit code.
// The program's debug messages go into it too, without source positions; those of
// developerTrace do not.
namespace InstallLog
{

// Opens the log at `chosen` (the /LOG= switch: appended to when it is a file of the
// running user's own, else created), or without one a new TessalyInstaller-<date>-<random>
// .log in the temporary folder, readable by the user alone. It routes the program's
// debug messages into it. False with `error` when the log cannot be opened; without
// /LOG= the run then goes on without one.
bool open(const QString& chosen, QString* error);
QString path(); // empty when no log is open

// The header: the Installer's version text, the system, the user and whether elevated,
// the command line as read and the options.
void writeHeader(const QString& version, const QStringList& arguments, const QString& options);

void write(const QString& line);
// One step of the installation and how long it took.
void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail = QString());
// A file operation that failed, with the system's reason.
void fileFailure(const QString& operation, const QString& path, const QString& reason);
int fileFailures(); // so far in this run

// What the last line says beyond the code: why the run ended as it did (the first
// cause given wins, as later ones follow from it) and the folder it installed into or
// would have.
void setCause(const QString& cause);
void setFolder(const QString& folder);

// When /LOG= cannot be written: the default log in the temporary folder instead, so the
// refusal is still on record. Named on standard error and in the last line.
bool openFallback(const QString& chosen, const QString& why);

// Writes the last line, "result: ...; cause: ...; folder: ...; exit code N", of a run
// that ends by returning from main, and returns `code`.
int finish(int code);

} // namespace InstallLog
