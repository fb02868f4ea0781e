// The channel report and the finish screen, the last steps of the deployment.
#include "ui/widget.h"
#include "app/runoptions.h"
#include "ui_widget.h"
#include "engine/xfunc.h"

#include <QDebug>
#include <QNetworkAccessManager>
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

    // Fire and forget: the reply is never read and nothing waits for it.
    reportManager->post(QNetworkRequest(url), QByteArray());
    qDebug() << "qD" << url;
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
    if (third.isEmpty() && isChinese) {
        ui->installModrake->show();
    } else {
        ui->installModrake->setChecked(false);
        ui->installModrake->hide();
    }
}
