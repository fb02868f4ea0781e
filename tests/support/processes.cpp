/*
 * Runs helper programs to their end and collects their exit code and output, or starts a
 * long-running copy of a program under a chosen file name. runTool resolves a tool beside the
 * Installer build and hands it to runProgram. startUnderImageName returns a RunningProcess whose
 * StopProcess deleter kills, waits for and deletes the process.
 */
#include "support/processes.h"

#include <QDir>
#include <QFile>

QString toolPath(const QString& name)
{
    return QStringLiteral(INSTALLER_BIN_DIR) + QLatin1Char('/') + name;
}

ToolRun runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // With standard input closed at once, a program that reads it gets end of file instead of
    // waiting forever.
    process.closeWriteChannel();
    ToolRun run;
    // After 120 seconds the program is killed and waited for, so it is collected before its output
    // is read.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // The exit code is set only on a normal exit with no recorded error, so a crash, a kill or a
    // failed start leaves -1.
    if (process.exitStatus() == QProcess::NormalExit && process.error() == QProcess::UnknownError)
        run.exitCode = process.exitCode();
    return run;
}

ToolRun runTool(const QString& name, const QStringList& arguments)
{
    return runProgram(toolPath(name), arguments);
}

void StopProcess::operator()(QProcess* process) const
{
    // Waiting after the kill collects the process before it is deleted.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    delete process;
}

RunningProcess startUnderImageName(const QString& dir, const QString& imageName,
    const QStringList& arguments, const QString& program)
{
    QDir().mkpath(dir);
    const QString copy = dir + QLatin1Char('/') + imageName;
    // QFile::copy does not overwrite an existing file, so an earlier copy is removed first.
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        return nullptr;
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    RunningProcess process(new QProcess);
    process->start(copy, arguments);
    // Returning null here destroys `process`, and its deleter deletes the never-started QProcess.
    if (!process->waitForStarted())
        return nullptr;
    return process;
}
