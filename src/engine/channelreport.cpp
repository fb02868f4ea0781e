// The channel report, the engine's last step: one request, given a few seconds to leave.
#include "engine/installengine.h"

#include "engine/enginelog.h"
#include "engine/xfunc.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

constexpr int reportGraceMs = 5000;
constexpr int processorQueryMs = 10000;

// Staging and tests point the report elsewhere through INSTALLER_REPORT_URL.
QString reportService()
{
    const QString configured = qEnvironmentVariable("INSTALLER_REPORT_URL");
    return configured.isEmpty() ? QStringLiteral("https://channel.tessaly.com") : configured;
}

// The system's processor query can hang (a stuck management service); the report goes
// without the processor then, or at once when `stop` comes. The query's thread is left to
// end on its own: it uses nothing of the caller's.
QString processorWithin(int milliseconds, const std::atomic<bool>& stop)
{
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        QString cpu;
    };
    const auto answer = std::make_shared<Answer>();
    std::thread([answer] {
        MachineInfo machine;
        XFunc::cpuInfo(&machine);
        const std::lock_guard<std::mutex> locked(answer->lock);
        answer->cpu = machine.cpu;
        answer->done = true;
        answer->ready.notify_all();
    }).detach();
    std::unique_lock<std::mutex> locked(answer->lock);
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!answer->done && !stop && std::chrono::steady_clock::now() < deadline)
        answer->ready.wait_for(locked, std::chrono::milliseconds(50));
    if (!answer->done)
        qDebug() << "processor query: no answer in time";
    return answer->cpu;
}

} // namespace

void InstallEngine::report()
{
    // Never awaited by the installation: the finish screen shows at once, before the report
    // is even put together (the processor query alone may take seconds), and the request
    // gets a few seconds before this thread lets it go.
    emit succeeded();
    EngineLog::write(QStringLiteral("installation complete"));

    QUrl url(reportService() + QStringLiteral("/clientChannel/clientChannelInfo"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mark"), context.options.edition.mark);
    query.addQueryItem(QStringLiteral("macAddr"), XFunc::urlEncode(XFunc::macAddress()));
    query.addQueryItem(
        QStringLiteral("cpu"), XFunc::urlEncode(processorWithin(processorQueryMs, context.cancelled)));
    url.setQuery(query);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(QNetworkRequest(url), QByteArray());
    qCDebug(engineTrace) << "qD" << url;
    EngineLog::write(
        QStringLiteral("channel report: sending to ") + url.toString(QUrl::RemoveQuery));

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(reportGraceMs, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (context.cancelled)
            loop.quit();
    });
    poll.start(50);
    if (!reply->isFinished())
        loop.exec();
    // Sent only when the server answered; anything else is said as it is.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->isFinished() && status.isValid())
        EngineLog::write(
            QStringLiteral("channel report sent: the server answered HTTP %1").arg(status.toInt()));
    else if (reply->isFinished())
        EngineLog::write(QStringLiteral("channel report not sent: ") + reply->errorString());
    else
        EngineLog::write(QStringLiteral("channel report not sent: no answer within %1 s")
                              .arg(reportGraceMs / 1000));
    reply->abort();
    delete reply;
    emit reportDone();
}
