// The channel report and the finish screen, the last steps of the deployment.
#include "ui/widget.h"
#include "app/installlog.h"
#include "app/runoptions.h"
#include "ui_widget.h"
#include "engine/xfunc.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace
{

// Staging and tests point the report elsewhere through INSTALLER_REPORT_URL.
QString reportService()
{
    const QString configured = qEnvironmentVariable("INSTALLER_REPORT_URL");
    return configured.isEmpty() ? QStringLiteral("https://channel.tessaly.com") : configured;
}

} // namespace

void Widget::sendChannelReport()
{
    MachineInfo machine;
    XFunc::cpuInfo(&machine);
    if (!reportManager)
        reportManager = new QNetworkAccessManager(this);

    QUrl url(reportService() + QStringLiteral("/clientChannel/clientChannelInfo"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mark"), mark);
    query.addQueryItem(QStringLiteral("macAddr"), XFunc::urlEncode(XFunc::macAddress()));
    query.addQueryItem(QStringLiteral("cpu"), XFunc::urlEncode(machine.cpu));
    url.setQuery(query);

    // Nothing waits for it; only the log learns whether the server answered.
    QNetworkReply* reply = reportManager->post(QNetworkRequest(url), QByteArray());
    InstallLog::write(QStringLiteral("channel report: sending to ") + url.toString(QUrl::RemoveQuery));
    connect(reply, &QNetworkReply::finished, this, [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        InstallLog::write(status.isValid()
                ? QStringLiteral("channel report sent: the server answered HTTP %1").arg(status.toInt())
                : QStringLiteral("channel report not sent: ") + reply->errorString());
        reply->deleteLater();
    });
    qCDebug(developerTrace) << "qD" << url;
}

void Widget::showFinishScreen()
{
    installing = false;
    lockControls(false);
    if (RunOptions::current().silent) {
        finishSilently();
        return;
    }
    ui->install->show();
    ui->install->setText(isChinese ? QStringLiteral("开启%1").arg(name) : QStringLiteral("Finish"));
    ui->closeBtn->show();
    if (third.isEmpty() && isChinese && RunOptions::current().addOn != RunOptions::Choice::No) {
        ui->installModrake->show();
    } else {
        ui->installModrake->setChecked(false);
        ui->installModrake->hide();
    }
}
