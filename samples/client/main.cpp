// The sample client that the test and demo payloads install: it shows where it
// runs from and, for whoever checks that it really started, leaves a trace.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

// One line per start: process id, own path, arguments (tab-separated).
void recordStart(const QStringList& arguments)
{
    const QString marker = qEnvironmentVariable("TESSALY_CLIENT_MARKER");
    if (marker.isEmpty())
        return;
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QFile file(marker);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\t')
        + QCoreApplication::applicationFilePath() + QLatin1Char('\t')
        + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n');
    file.write(line.toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    recordStart(arguments);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessaly client"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("<h2>Tessaly client</h2>"
                                                "<p>This is the installed Tessaly client.</p>")));
    auto* where = new QLabel(
        QStringLiteral("Installed in: %1").arg(QDir::toNativeSeparators(app.applicationDirPath())));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    if (arguments.contains(QLatin1String("RegAutoRun")))
        layout->addWidget(new QLabel(QStringLiteral("Started automatically with the system.")));
    layout->addWidget(new QLabel(
        QStringLiteral("Started at %1.").arg(QDateTime::currentDateTime().toString(Qt::ISODate))));
    layout->addStretch();
    window.resize(520, 200);
    window.show();
    return app.exec();
}
