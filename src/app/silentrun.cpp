#include "app/silentrun.h"

#include "app/installlog.h"
#include "app/runoptions.h"
#include "engine/installengine.h"
#include "platform/platform.h"

#include <QDebug>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace
{
// How long an ending session waits for the take-back before the run ends anyway.
constexpr int sessionEndGraceMs = 8000;
} // namespace

SilentRun::SilentRun(const InstallOptions& options, QObject* parent)
    : QObject(parent)
    , engine(new InstallEngine(options, this))
{
}

SilentRun::~SilentRun() = default;

int SilentRun::exec(bool startClient)
{
    QEventLoop running;
    loop = &running;
    connect(engine, &InstallEngine::failed, &running, [this, &running](const QString& message) {
        InstallLog::write(QStringLiteral("message (silent, not shown): ") + message);
        InstallLog::setCause(message);
        running.exit(engine->failureExitCode());
    });
    connect(engine, &InstallEngine::succeeded, &running, [this, startClient] {
        InstallLog::setFolder(engine->installDir());
        // The add-on's installer is the window's offer to a person; an unattended run
        // starts the client only when asked to.
        if (startClient)
            QProcess::startDetached(
                Platform::systemTool(QStringLiteral("explorer")), { engine->clientPath() });
    });
    // The report has had its few seconds by then.
    connect(engine, &InstallEngine::reportDone, &running,
        [&running] { running.exit(ExitCode::finished); });
    engine->start();
    const int code = running.exec();
    loop = nullptr;
    return code;
}

void SilentRun::endSession()
{
    qDebug() << "the session is ending: the installation stops";
    engine->cancel();
    if (loop)
        QTimer::singleShot(
            sessionEndGraceMs, loop, [this] { loop->exit(ExitCode::failed); });
}
