// Writes every archive of the hostile battery into the directory given, one file each.
#include "support/hostilearchives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus OUTPUT_DIR OUTSIDE_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out))
        return 1;
    // Each run of characters other than letters, digits, dot, underscore and hyphen becomes one
    // underscore.
    const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    int index = 0;
    for (const Hostile::Case& c : Hostile::battery(QString::fromLocal8Bit(argv[2]))) {
        // Index 7 with case name "a b/c" gives "007-a_b_c.zip". The zero-padding keeps name order
        // equal to battery order up to 999.
        const QString name = QStringLiteral("%1-%2.zip")
                                 .arg(index++, 3, 10, QLatin1Char('0'))
                                 .arg(QString(c.name).replace(unsafe, QStringLiteral("_")));
        QFile file(out + QLatin1Char('/') + name);
        // A failed or short write exits with 1; files already written stay in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(c.archive) != c.archive.size())
            return 1;
    }
    std::printf("%d archives in %s\n", index, argv[1]);
    return 0;
}
