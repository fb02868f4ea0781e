#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// What a finished helper program left: its exit code (-1 when it crashed or
// did not finish) and everything it printed.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A stand-in tool as built beside the Installer, e.g. "reg" or "tasklist.exe".
QString toolPath(const QString& name);

// Runs a program to its end with the test's environment. Standard input is
// closed at once, so a program that asks a question reads "no".
ToolRun runProgram(const QString& program, const QStringList& arguments);
ToolRun runTool(const QString& name, const QStringList& arguments);

// Ends a helper process with its owner, quietly and collected.
struct StopProcess {
    void operator()(QProcess* process) const;
};
using RunningProcess = std::unique_ptr<QProcess, StopProcess>;

// Starts a copy of `program` placed in `dir` as `imageName`, so it runs under
// that image name. Null when it did not start.
RunningProcess startUnderImageName(const QString& dir, const QString& imageName,
    const QStringList& arguments, const QString& program = QStringLiteral("/bin/sleep"));
