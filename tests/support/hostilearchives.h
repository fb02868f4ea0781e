#pragma once

#include "support/zipbuilder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

// A battery of hostile and odd archives, each with what unpacking it must lead to. The
// tests run them, and the fuzzer starts from them.
namespace Hostile
{

enum class Expect {
    Installs, // unpacks, and exactly `tree` lands in the install directory
    Refused, // fails, and nothing changes anywhere
};

// What lands below the install directory: relative path -> content, or "<dir>".
using Tree = QMap<QString, QByteArray>;

struct Case {
    QString name;
    QByteArray archive;
    Expect expect = Expect::Refused;
    Tree tree; // for Installs
};

// Names that aim outside point at `outside`, an absolute directory next to the install
// directory, so a fault lands where a test can see it.
QVector<Case> battery(const QString& outside);

// Zip64 records throughout (sizes and offsets in the extra field, zip64 end records).
// `declaredSize`, when set, replaces every entry's declared uncompressed size.
QByteArray zip64Archive(
    const QVector<ZipBuilder::RawEntry>& entries, std::optional<quint64> declaredSize = {});

// `copies` central records with names of one length, all pointing at one local entry.
QByteArray overlappingArchive(int copies, const QByteArray& data);

} // namespace Hostile
