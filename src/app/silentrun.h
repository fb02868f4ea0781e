#pragma once

#include "engine/installoptions.h"

#include <QObject>

class InstallEngine;
class QEventLoop;

// The front-end of an unattended run (/S): no window and no dialog. It runs the engine to
// its end and answers with the exit code.
class SilentRun : public QObject
{
    Q_OBJECT
public:
    explicit SilentRun(const InstallOptions& options, QObject* parent = nullptr);
    ~SilentRun() override;

    // Runs the installation; with `startClient` the installed client is started at the end.
    int exec(bool startClient);
    // The session is ending: the installation stops and is taken back (exit 1).
    void endSession();

private:
    InstallEngine* engine;
    QEventLoop* loop = nullptr;
};
