// Writes the hostile battery for the Windows build's run under Wine: one archive
// per case and cases.json with each case's name, archive, expectation and, for
// those that install, the tree (relative path -> base64 content, or null for a
// folder).
//
//   hostile_battery OUTPUT_DIR OUTSIDE_DIR
#include "support/hostilearchives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_battery OUTPUT_DIR OUTSIDE_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out))
        return 1;
    QJsonArray cases;
    int index = 0;
    for (const Hostile::Case& c : Hostile::battery(QString::fromLocal8Bit(argv[2]))) {
        const QString archive = QStringLiteral("%1.zip").arg(index++, 3, 10, QLatin1Char('0'));
        QFile file(out + QLatin1Char('/') + archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.archive) != c.archive.size())
            return 1;
        QJsonObject tree;
        for (auto it = c.tree.cbegin(); it != c.tree.cend(); ++it)
            tree[it.key()] = it.value() == "<dir>"
                ? QJsonValue()
                : QJsonValue(QString::fromLatin1(it.value().toBase64()));
        cases.append(QJsonObject { { QStringLiteral("name"), c.name },
            { QStringLiteral("archive"), archive },
            { QStringLiteral("installs"), c.expect == Hostile::Expect::Installs },
            { QStringLiteral("tree"), tree } });
    }
    QFile list(out + QStringLiteral("/cases.json"));
    if (!list.open(QIODevice::WriteOnly) || list.write(QJsonDocument(cases).toJson()) < 0)
        return 1;
    std::printf("%d archives in %s\n", index, argv[1]);
    return 0;
}
