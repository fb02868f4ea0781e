// The demo's stand-in for the channel report service: it prints every request
// it receives, on 127.0.0.1 and a free port that it writes to --port-file.
#include "support/reportreceiver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

// The Answer, Refuse and NeverAnswer modes are ReportReceiver's own. Here main only maps the
// --mode text onto one of them, then prints each request until the event loop ends.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Receives and prints channel reports."));
    parser.addHelpOption();
    const QCommandLineOption portFile(QStringLiteral("port-file"),
        QStringLiteral("Writes the port listened on to <file>."), QStringLiteral("file"));
    const QCommandLineOption mode(QStringLiteral("mode"),
        QStringLiteral("answer (default), refuse or never."), QStringLiteral("mode"),
        QStringLiteral("answer"));
    parser.addOption(portFile);
    parser.addOption(mode);
    // process() ends the program itself on --help or on an option it does not know.
    parser.process(app);

    ReportReceiver::Mode receiverMode = ReportReceiver::Mode::Answer;
    // Any other --mode text, a misspelt one included, leaves the default Answer.
    if (parser.value(mode) == QLatin1String("refuse"))
        receiverMode = ReportReceiver::Mode::Refuse;
    else if (parser.value(mode) == QLatin1String("never"))
        receiverMode = ReportReceiver::Mode::NeverAnswer;

    ReportReceiver receiver(receiverMode);
    if (!receiver.listen()) {
        std::fprintf(stderr, "report receiver: cannot listen on 127.0.0.1\n");
        return 1;
    }
    QTextStream out(stdout);
    // The lambda holds `out` by reference. That is fine because app.exec() runs inside main's
    // scope. With the receiver as context object, the connection ends when the receiver does.
    QObject::connect(&receiver, &ReportReceiver::requestReceived, &receiver,
        [&out](const ReportReceiver::Request& request) {
            out << ReportReceiver::describe(request) << Qt::flush;
        });
    // The port file is written only after listen() succeeded, so whoever reads it finds a port
    // that is already open. The content is the decimal port and a newline, and it replaces any
    // earlier content.
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        // A port file that cannot be opened ends the run with 1 before any request is served.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(QByteArray::number(receiver.port()) + '\n');
    }
    out << "report receiver listening on " << receiver.url() << '\n' << Qt::flush;
    return app.exec();
}
