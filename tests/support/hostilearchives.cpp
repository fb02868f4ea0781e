/*
 * Builds the battery of malformed and hostile ZIP archives for the extractor tests. Each Case
 * pairs an archive with either Expect::Refused or the Tree of files and folders it must install.
 * Most cases start from ZipBuilder's bytes and bend one thing: a name, a flag, a size or a
 * checksum. Others patch a header field in place at its ZIP offset, after finding records by their
 * signature. zip64Archive and overlappingArchive write their own layouts byte by byte. outside is
 * the path that rooted and link names point at, and whose last part the climbing names aim at.
 */
#include "support/hostilearchives.h"

#include <QTextCodec>

#include <zlib.h>

using ZipBuilder::RawArchive;
using ZipBuilder::rawArchiveBytes;
using ZipBuilder::rawDirectory;
using ZipBuilder::RawEntry;
using ZipBuilder::rawFile;

namespace Hostile
{

namespace
{

    // Marks a folder in an expected Tree; a file's entry holds its contents instead.
    const QByteArray dir("<dir>");

    // Little-endian, as every ZIP field is: 0x1234 appends 0x34 then 0x12. put32 and put64 build
    // on this, low half first.
    void put16(QByteArray* out, quint16 v)
    {
        out->append(char(v & 0xff)).append(char(v >> 8));
    }

    void put32(QByteArray* out, quint32 v)
    {
        put16(out, quint16(v & 0xffff));
        put16(out, quint16(v >> 16));
    }

    void put64(QByteArray* out, quint64 v)
    {
        put32(out, quint32(v & 0xffffffffu));
        put32(out, quint32(v >> 32));
    }

    // Overwrites in place at a byte offset. The array must already reach at+1 (at+3 for set32),
    // since nothing is appended.
    void set16(QByteArray* bytes, int at, quint16 v)
    {
        (*bytes)[at] = char(v & 0xff);
        (*bytes)[at + 1] = char(v >> 8);
    }

    void set32(QByteArray* bytes, int at, quint32 v)
    {
        set16(bytes, at, quint16(v & 0xffff));
        set16(bytes, at + 2, quint16(v >> 16));
    }

    // Standard zlib CRC-32 over the uncompressed data, starting from crc32's own initial value.
    quint32 crcOf(const QByteArray& data)
    {
        return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()),
            uInt(data.size())));
    }

    // Offset of the `index`th record with `signature` ("PK\1\2" central, "PK\3\4" local).
    int recordAt(const QByteArray& bytes, const char* signature, int index)
    {
        // Each search starts one byte past the previous hit, so index 1 gives the second
        // occurrence. Any occurrence of the signature bytes counts, including one inside data.
        int at = -1;
        for (int i = 0; i <= index; ++i)
            at = bytes.indexOf(signature, at + 1);
        return at;
    }

    int centralAt(const QByteArray& bytes, int index)
    {
        return recordAt(bytes, "PK\x01\x02", index);
    }

    int localAt(const QByteArray& bytes, int index)
    {
        return recordAt(bytes, "PK\x03\x04", index);
    }

    int endAt(const QByteArray& bytes)
    {
        // Takes the last one, so a false end record appended as junk is what endAt finds.
        return bytes.lastIndexOf("PK\x05\x06");
    }

    RawEntry stored(RawEntry entry)
    {
        // Method 0 keeps the data uncompressed; zip64Archive below deflates only method 8.
        entry.method = 0;
        return entry;
    }

    RawEntry legacyName(RawEntry entry)
    {
        // Clears flag 0x0800, the UTF-8 name flag, so a reader must fall back to a legacy code
        // page, as the GBK cases need.
        entry.flags &= ~0x0800;
        return entry;
    }

    RawEntry linkEntry(const QByteArray& name, const QByteArray& target)
    {
        // A stored entry whose data is the link target, with Unix attributes 0120777 marking it a
        // link. The "link entry alone" case expects it to be written as a plain file holding the
        // target text.
        RawEntry entry = stored(rawFile(name, target));
        entry.externalAttr = ZipBuilder::unixAttributes(0120777);
        return entry;
    }

    QByteArray bytesOf(const QVector<RawEntry>& entries)
    {
        return rawArchiveBytes(RawArchive(entries));
    }

    Case refused(const QString& name, const QByteArray& archive)
    {
        return { name, archive, Expect::Refused, {} };
    }

    Case installs(const QString& name, const QByteArray& archive, const Tree& tree)
    {
        return { name, archive, Expect::Installs, tree };
    }

    // A good entry ahead of the hostile one, so refusing also takes back a written file.
    Case refusedAfterGood(const QString& name, const RawEntry& hostile)
    {
        // "good/first.txt" comes first, so refusing must also remove a file already written. The
        // case test "files differing only in case" clashes with this name.
        return refused(name, bytesOf({ rawFile("good/first.txt", "first"), hostile }));
    }

    QByteArray gbk(const QString& text)
    {
        // Encodes with the GBK codec, giving names in the form a Chinese Windows stores them.
        return QTextCodec::codecForName("GBK")->fromUnicode(text);
    }

    void addNameCases(QVector<Case>* cases, const QByteArray& outside)
    {
        auto named = [](const QByteArray& name) { return rawFile(name, "hostile"); };
        // The last part of outside: "/tmp/t/outside" gives "outside", which the climbs below name
        // after their "..".
        const QByteArray outsideName = outside.mid(outside.lastIndexOf('/') + 1);

        // Ways up and out.
        const QList<QByteArray> climbs { QByteArray("./../") + outsideName + "/x.txt",
            "a/b/../../../" + outsideName + "/x.txt", "a/./../../" + outsideName + "/x.txt",
            "a\\b\\..\\..\\..\\x.txt", "a/b\\../..\\../x.txt", QByteArray("../"),
            QByteArray("..\\"), QByteArray(".. /x.txt"), QByteArray(". ./x.txt"),
            QByteArray("a/.../x.txt"), QByteArray("a/..  /x.txt") };
        // Each name is refused after the good entry. The names mix slashes and backslashes, and
        // include dots followed by spaces, "..." and ". .".
        for (const QByteArray& name : climbs)
            cases->append(refusedAfterGood(
                QStringLiteral("climb ") + QString::fromLatin1(name), named(name)));
        // The same climb without the UTF-8 flag, so legacy name decoding is checked too.
        cases->append(refusedAfterGood(QStringLiteral("climb, legacy name"),
            legacyName(named("../" + outsideName + "/x.txt"))));

        // Rooted names and drives.
        const QList<QByteArray> rooted { outside + "/abs.txt", "//server/share/x.txt",
            QByteArray("\\\\?\\C:\\x.txt"), "\\" + outsideName + "\\x.txt", QByteArray("Z:/x.txt"),
            QByteArray("z:..\\x.txt"), QByteArray("C:") };
        for (const QByteArray& name : rooted)
            cases->append(refusedAfterGood(
                QStringLiteral("rooted ") + QString::fromLatin1(name), named(name)));

        // NUL bytes: QuaZip's decoded name stops at the first one.
        cases->append(
            refusedAfterGood(QStringLiteral("NUL first"), named(QByteArray("\0../x.txt", 9))));
        // These lengths are passed explicitly because a char pointer alone would stop at the first
        // NUL; 9 keeps "\0../x.txt" whole.
        cases->append(refusedAfterGood(
            QStringLiteral("NUL in a directory part"), named(QByteArray("sub\0dir/x.txt", 13))));
        cases->append(
            refusedAfterGood(QStringLiteral("NUL last"), named(QByteArray("x.txt\0", 6))));

        // Long names: one part past the file system's limit, or a path past the system's.
        cases->append(refusedAfterGood(
            QStringLiteral("one 300-byte part"), named(QByteArray(300, 'n') + ".txt")));
        // 30 parts of 200 letters plus a slash make 6030 bytes, then "x". Each part is within the
        // 255 limit, but the whole path is past what Linux opens.
        QByteArray deep;
        for (int i = 0; i < 30; ++i)
            deep += QByteArray(200, char('a' + i % 26)) + '/';
        // Longer than Linux lets a path be opened (Windows allows 32,767 characters).
        cases->append(refusedAfterGood(QStringLiteral("path of 6000 bytes"), named(deep + "x")));
        // Parts "part0/" to "part29/", then 200 'f's. Every part is short, and the expected tree
        // lists each partN folder and then the file.
        QByteArray longPath;
        for (int i = 0; i < 30; ++i)
            longPath += "part" + QByteArray::number(i) + "/";
        longPath += QByteArray(200, 'f');
        cases->append(installs(QStringLiteral("300-byte name of short parts"),
            bytesOf({ rawFile(longPath, "deep") }), [&] {
                Tree tree;
                QString path;
                for (int i = 0; i < 30; ++i) {
                    path += QStringLiteral("part%1").arg(i);
                    tree[path] = dir;
                    path += QLatin1Char('/');
                }
                tree[path + QString(200, QLatin1Char('f'))] = "deep";
                return tree;
            }()));

        // Nothing left of the name.
        for (const QByteArray& name : { QByteArray(""), QByteArray("./.") })
            cases->append(refusedAfterGood(
                QStringLiteral("empty name \"%1\"").arg(QString::fromLatin1(name)), named(name)));
        // A folder entry for the install folder itself, as some packers put first, is skipped.
        cases->append(installs(QStringLiteral("folder entry \"./\" first"),
            bytesOf({ rawDirectory("./"), rawDirectory("././/"), rawFile("in.txt", "in") }),
            { { "in.txt", "in" } }));

        // Names that only look like climbs stay inside.
        cases->append(installs(QStringLiteral("look-alike climbs"),
            bytesOf({ named("%2e%2e/x.txt"), named("..x/y.txt"), named("a..b"), named("...x"),
                named("\xef\xbc\x8e\xef\xbc\x8e/z.txt") }),
            { { "%2e%2e", dir }, { "%2e%2e/x.txt", "hostile" }, { "..x", dir },
                { "..x/y.txt", "hostile" }, { "a..b", "hostile" }, { "...x", "hostile" },
                { QStringLiteral("\uff0e\uff0e"), dir },
                { QStringLiteral("\uff0e\uff0e/z.txt"), "hostile" } }));
    }

    // Names Windows treats specially: refused everywhere, so that Linux shows what Windows
    // would do with them.
    void addWindowsNameCases(QVector<Case>* cases)
    {
        auto named = [](const QByteArray& name) { return rawFile(name, "hostile"); };
        // The names hold reserved characters, control characters, trailing dots or spaces in any
        // part, and device names with and without extensions in mixed case. "COM\xc2\xb9" and the
        // two after it are the UTF-8 for the superscript port digits.
        const QList<QByteArray> reserved { "a:stream.txt", "dir:x/y.txt", "less<.txt", "more>.txt",
            "quote\".txt", "pipe|.txt", "ask?.txt", "star*.txt", "tab\t.txt", "line\nbreak.txt",
            "esc\x1b.txt", "trailing dot./x.txt", "trailing.", "x../y.txt", "trailing space /x.txt",
            "trailing space ", "con", "CON.txt", "sub/Nul.tar.gz", "aux /x", "com1.log", "LPT9",
            "COM\xc2\xb9.txt", "lpt\xc2\xb2", "Com\xc2\xb3", "conin$", "CONOUT$.txt" };
        for (const QByteArray& name : reserved)
            cases->append(refusedAfterGood(
                QStringLiteral("Windows name ") + QString::fromUtf8(name).toHtmlEscaped(),
                named(name)));

        // Only the spelling of case tells these apart; on Windows the second would replace
        // the first.
        cases->append(refusedAfterGood(
            QStringLiteral("files differing only in case"), rawFile("Good/FIRST.TXT", "second")));
        // The same accented name in lower and upper case, as UTF-8, so the clash must be found
        // beyond ASCII.
        cases->append(refused(QStringLiteral("files differing only in case, non-ASCII"),
            bytesOf(
                { rawFile("\xc3\xa9t\xc3\xa9.txt", "a"), rawFile("\xc3\x89T\xc3\x89.txt", "b") })));
        // "Same" as a file and "same" as a folder would be one name on Windows.
        cases->append(refused(QStringLiteral("file and folder differing only in case"),
            bytesOf({ rawFile("Same", "file"), rawFile("same/in.txt", "in") })));
        // Folders meet in the first spelling, as they would on Windows.
        cases->append(installs(QStringLiteral("folders differing only in case"),
            bytesOf({ rawFile("Dir/a.txt", "a"), rawDirectory("DIR/"), rawFile("dir/b.txt", "b"),
                rawFile("DIR/Sub/c.txt", "c"), rawFile("dir/SUB/d.txt", "d") }),
            { { "Dir", dir }, { "Dir/a.txt", "a" }, { "Dir/b.txt", "b" }, { "Dir/Sub", dir },
                { "Dir/Sub/c.txt", "c" }, { "Dir/Sub/d.txt", "d" } }));
        // Upper-casing letter by letter, as Windows does: "ß" is not "SS".
        cases->append(installs(QStringLiteral("sharp s is not SS"),
            bytesOf({ rawFile("stra\xc3\x9f"
                              "e",
                          "a"),
                rawFile("STRASSE", "b") }),
            { { QStringLiteral("stra\u00dfe"), "a" }, { "STRASSE", "b" } }));

        // A duplicate replaces the earlier file through a short temporary name, so a name
        // near the limit still fits.
        const QByteArray longName = QByteArray(250, 'd') + ".txt";
        // 250 'd's plus ".txt" make 254 bytes. The third entry must replace the first, and x.txt
        // between them must stay.
        cases->append(installs(QStringLiteral("duplicate of a 254-byte name"),
            bytesOf({ rawFile(longName, "one"), rawFile("x.txt", "x"), rawFile(longName, "two") }),
            { { QString::fromLatin1(longName), "two" }, { "x.txt", "x" } }));
    }

    // Link entries point at outside, either directly or by climbing to its last part. The clash
    // cases mix a file and a folder of one name in each order.
    void addLinkAndClashCases(QVector<Case>* cases, const QByteArray& outside)
    {
        // A link entry is written as a plain file, so nothing can follow it.
        cases->append(refused(QStringLiteral("file through a relative link entry"),
            bytesOf({ linkEntry("lnk", "../" + outside.mid(outside.lastIndexOf('/') + 1)),
                rawFile("lnk/x.txt", "through") })));
        cases->append(refused(QStringLiteral("file through an absolute link entry"),
            bytesOf({ linkEntry("lnk", outside), rawFile("lnk/x.txt", "through") })));
        cases->append(refused(QStringLiteral("directory entry over a link entry"),
            bytesOf(
                { linkEntry("lnk", outside), rawDirectory("lnk/"), rawFile("lnk/x.txt", "x") })));
        // On its own the link is harmless: the tree expects a plain file "lnk" whose contents are
        // the outside path.
        cases->append(installs(QStringLiteral("link entry alone"),
            bytesOf({ linkEntry("lnk", outside) }), { { "lnk", outside } }));

        cases->append(refused(QStringLiteral("file, then directory of that name"),
            bytesOf({ rawFile("same", "file"), rawDirectory("same/") })));
        cases->append(refused(QStringLiteral("directory, then file of that name"),
            bytesOf({ rawDirectory("same/"), rawFile("same", "file") })));
        cases->append(refused(QStringLiteral("file inside, then file as its parent"),
            bytesOf({ rawFile("same/in.txt", "in"), rawFile("same", "file") })));
        cases->append(refused(QStringLiteral("file, then file below it"),
            bytesOf({ rawFile("same", "file"), rawFile("same/in.txt", "in") })));
        // The last "dup.txt" is stored while the earlier two are not, so replacing works across
        // methods; the repeated "d/" folder is accepted.
        cases->append(installs(QStringLiteral("duplicate names, last wins"),
            bytesOf({ rawFile("dup.txt", "one"), rawDirectory("d/"), rawFile("dup.txt", "two"),
                rawDirectory("d/"), stored(rawFile("dup.txt", "three")) }),
            { { "dup.txt", "three" }, { "d", dir } }));
    }

    void addDataCases(QVector<Case>* cases)
    {
        // 21 bytes repeated 200 times make 4200 bytes.
        const QByteArray text = QByteArray("the quick brown fox, ").repeated(200);
        const RawEntry deflated = rawFile("data.bin", text);
        const RawEntry plain = stored(deflated);
        // Takes the entry by value, applies change to that copy and returns it, so deflated and
        // plain stay intact for later cases.
        auto bent = [](RawEntry entry, auto change) {
            change(entry);
            return entry;
        };

        // XOR with 1 flips only the lowest bit of the true CRC.
        cases->append(refusedAfterGood(QStringLiteral("CRC off by one bit"),
            bent(deflated, [&](RawEntry& e) { e.crc = crcOf(text) ^ 1u; })));
        // Declares 4201 bytes, and in the next case 4199, against the 4200 stored.
        cases->append(refusedAfterGood(QStringLiteral("stored, declared one byte more"),
            bent(plain, [&](RawEntry& e) { e.uncompressedSize = quint32(text.size() + 1); })));
        cases->append(refusedAfterGood(QStringLiteral("stored, declared one byte less"),
            bent(plain, [&](RawEntry& e) { e.uncompressedSize = quint32(text.size() - 1); })));
        // Declares 2100 bytes while the stream inflates to 4200.
        cases->append(refusedAfterGood(QStringLiteral("deflated, declared less than the data"),
            bent(deflated, [&](RawEntry& e) { e.uncompressedSize = quint32(text.size() / 2); })));
        // 0xffffffff is also the value that sends a reader to a zip64 field, and this entry has
        // none.
        cases->append(refusedAfterGood(QStringLiteral("declared size 4 GiB - 1"),
            bent(deflated, [&](RawEntry& e) { e.uncompressedSize = 0xffffffffu; })));
        const QByteArray stream = ZipBuilder::deflateRaw(text);
        cases->append(refusedAfterGood(QStringLiteral("deflate stream cut in half"),
            bent(deflated, [&](RawEntry& e) { e.payload = stream.left(stream.size() / 2); })));
        QByteArray flipped = stream;
        // XOR with 0x5a changes the middle byte of the raw deflate stream.
        flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x5a);
        cases->append(refusedAfterGood(QStringLiteral("deflate stream with a flipped byte"),
            bent(deflated, [&](RawEntry& e) { e.payload = flipped; })));
        // Declares a third of the real compressed length.
        cases->append(refusedAfterGood(QStringLiteral("compressed size declared short"),
            bent(deflated, [&](RawEntry& e) { e.compressedSize = quint32(stream.size() / 3); })));
        // Flag bit 0 marks encryption, and 0x0041 adds bit 6 for strong encryption, both set on
        // data that is otherwise readable.
        cases->append(refusedAfterGood(QStringLiteral("encrypted, traditional"),
            bent(plain, [](RawEntry& e) { e.flags |= 0x0001; })));
        cases->append(refusedAfterGood(QStringLiteral("encrypted, strong"),
            bent(deflated, [](RawEntry& e) { e.flags |= 0x0041; })));
        // Method numbers other than 0 and 8, the two this file writes, including the largest
        // 16-bit value.
        for (const quint16 method : { quint16(9), quint16(14), quint16(95), quint16(0xffff) })
            cases->append(refusedAfterGood(QStringLiteral("compression method %1").arg(method),
                bent(plain, [&](RawEntry& e) { e.method = method; })));

        // Flag 0x0008 moves sizes and CRC into data descriptors. One stored entry and one in a
        // subfolder, plus an empty file, must all install.
        cases->append(installs(QStringLiteral("data descriptors, stored and deflated"),
            bytesOf({ bent(plain, [](RawEntry& e) { e.flags |= 0x0008; }),
                bent(rawFile("sub/b.bin", text), [](RawEntry& e) { e.flags |= 0x0008; }),
                rawFile("empty.txt", {}) }),
            { { "data.bin", text }, { "sub", dir }, { "sub/b.bin", text }, { "empty.txt", {} } }));

        // The local header and the central record must agree.
        QByteArray methodClash = bytesOf({ rawFile("a.txt", "aaaa"), deflated });
        // localAt(…, 1) is the second entry's local header, and offset 8 is its method field. It
        // is set to 0 while the central record keeps the original method.
        set16(&methodClash, localAt(methodClash, 1) + 8, 0);
        cases->append(refused(QStringLiteral("local and central method differ"), methodClash));
        QByteArray nameClash = bytesOf({ rawFile("a.txt", "aaaa"), deflated });
        // Offset 26 is the local name-length field: 3, against the 8 bytes of "data.bin".
        set16(&nameClash, localAt(nameClash, 1) + 26, 3);
        cases->append(refused(QStringLiteral("local and central name length differ"), nameClash));
    }

    void addLayoutCases(QVector<Case>* cases)
    {
        const QVector<RawEntry> two { rawFile("a.txt", QByteArray("alpha ").repeated(300)),
            rawFile("sub/b.txt", "beta") };
        const Tree twoTree { { "a.txt", QByteArray("alpha ").repeated(300) }, { "sub", dir },
            { "sub/b.txt", "beta" } };
        const QByteArray whole = bytesOf(two);

        // Half the offset of the second local header falls within the first entry, since this
        // archive has no prefix.
        cases->append(refused(
            QStringLiteral("cut inside the first entry"), whole.left(localAt(whole, 1) / 2)));
        // Cut 10 bytes into the second central record.
        cases->append(refused(QStringLiteral("cut inside the central directory"),
            whole.left(centralAt(whole, 1) + 10)));
        cases->append(
            refused(QStringLiteral("cut before the end record"), whole.left(endAt(whole))));
        // Only the end record remains, and its counts still claim two entries.
        cases->append(
            refused(QStringLiteral("end record alone, claiming entries"), whole.mid(endAt(whole))));
        QByteArray pastEnd = whole;
        // Offset 42 in a central record is the local header offset. Here the second entry is sent
        // to 0x7fff0000, far past the archive; in the next case it goes to byte 40, inside the
        // first entry.
        set32(&pastEnd, centralAt(pastEnd, 1) + 42, 0x7fff0000u);
        cases->append(refused(QStringLiteral("entry offset past the end"), pastEnd));
        QByteArray intoData = whole;
        set32(&intoData, centralAt(intoData, 1) + 42, 40);
        cases->append(refused(QStringLiteral("entry offset into another's data"), intoData));
        QByteArray moreClaimed = bytesOf(two);
        // Offsets 8 and 10 of the end record hold this disk's entry count and the total; both
        // become 3 for two records.
        set16(&moreClaimed, endAt(moreClaimed) + 8, 3);
        set16(&moreClaimed, endAt(moreClaimed) + 10, 3);
        cases->append(refused(QStringLiteral("end record claims an entry too many"), moreClaimed));
        // 18 bytes after the signature make a full 22-byte end record, and it is the last one
        // found.
        cases->append(refused(QStringLiteral("junk after, with a false end record"),
            whole + "PK\x05\x06" + QByteArray(18, '\x7f')));

        // The prefix repeats a false local signature 20 times; the two files must still install.
        cases->append(installs(QStringLiteral("junk before, with a false local header"),
            rawArchiveBytes(
                RawArchive(two, QByteArray("MZ stub PK\x03\x04 not a header ").repeated(20))),
            twoTree));
        // 1000 NUL bytes before and 3000 bytes of 0xee after the archive must not stop it
        // installing.
        cases->append(installs(QStringLiteral("junk before and after"),
            rawArchiveBytes(RawArchive(two, QByteArray(1000, '\0'), QByteArray(3000, '\xee'))),
            twoTree));

        cases->append(installs(QStringLiteral("zip64 records"), zip64Archive(two), twoTree));
        // Declares 2^62 uncompressed bytes for each entry, while the CRC and data stay real.
        cases->append(refused(
            QStringLiteral("zip64, declared size 2^62"), zip64Archive(two, quint64(1) << 62)));
        // 200 names over one 64 KiB body would write 12.5 MiB from a single copy in the archive.
        // Sharing a body must be refused for 200 names and for just 2.
        cases->append(refused(QStringLiteral("overlapping entries, 200 on one"),
            overlappingArchive(200, QByteArray(64 * 1024, 'z'))));
        cases->append(refused(QStringLiteral("overlapping entries, two on one"),
            overlappingArchive(2, "shared data")));
    }

    void addEncodingCases(QVector<Case>* cases)
    {
        const QString folder = QStringLiteral("客户端");
        const QString file = QStringLiteral("说明 文档.txt");
        // A Chinese folder and a file name with a space, flagged as UTF-8.
        cases->append(installs(QStringLiteral("UTF-8 names with the flag"),
            bytesOf({ rawFile((folder + QLatin1Char('/') + file).toUtf8(), "utf8") }),
            { { folder, dir }, { folder + QLatin1Char('/') + file, "utf8" } }));
        // Archives made on a Chinese Windows store GBK names and no flag; read as UTF-8 they
        // would land as replacement characters.
        const QString plugin = QStringLiteral("插件.dll");
        const QString other = QStringLiteral("说明.dll");
        // GBK names with backslash separators and no flag must come out as one folder and two
        // files under '/' names.
        cases->append(installs(QStringLiteral("GBK names without the flag"),
            bytesOf({ legacyName(rawFile(gbk(folder + QLatin1Char('\\') + plugin), "plugin")),
                legacyName(rawFile(gbk(folder + QLatin1Char('\\') + other), "other")) }),
            { { folder, dir }, { folder + QLatin1Char('/') + plugin, "plugin" },
                { folder + QLatin1Char('/') + other, "other" } }));
        // GBK bytes under the UTF-8 flag, which also climb with "../".
        cases->append(refusedAfterGood(QStringLiteral("flagged UTF-8 name that is not UTF-8"),
            rawFile(gbk(QStringLiteral("../坏.txt")), "bad")));
        // Both would decode to the same replacement character, and the second overwrite the
        // first.
        cases->append(refused(QStringLiteral("two flagged names that are not UTF-8"),
            bytesOf({ rawFile("bad\xff.txt", "one"), rawFile("bad\xfe.txt", "two") })));
    }

} // namespace

// Writes every entry with zip64 sizes. Local and central headers put 0xffffffff in their 32-bit
// size fields and the real values in a 0x0001 extra field: 16 bytes locally for the two sizes, 24
// centrally with the local header offset added. A zip64 end record, its locator and a classic end
// record follow, and the classic record's counts and offsets are all 0xffff or 0xffffffff. When
// given, declaredSize replaces only the uncompressed size; the CRC stays that of the real data.
QByteArray zip64Archive(const QVector<RawEntry>& entries, std::optional<quint64> declaredSize)
{
    QByteArray bytes;
    QByteArray central;
    for (const RawEntry& entry : entries) {
        // Only method 8 is deflated; any other method writes the data as it is.
        const QByteArray data = entry.method == 8 ? ZipBuilder::deflateRaw(entry.data) : entry.data;
        const quint64 size = declaredSize.value_or(quint64(entry.data.size()));
        // Where this local header starts, kept for the central extra field.
        const quint64 offset = quint64(bytes.size());
        QByteArray localExtra;
        put16(&localExtra, 0x0001);
        put16(&localExtra, 16);
        put64(&localExtra, size);
        put64(&localExtra, quint64(data.size()));

        put32(&bytes, 0x04034b50);
        // Version needed 45, that is 4.5, the ZIP level of zip64.
        put16(&bytes, 45);
        put16(&bytes, entry.flags);
        put16(&bytes, entry.method);
        put32(&bytes, 0x00216000); // some time in 1980
        put32(&bytes, crcOf(entry.data));
        put32(&bytes, 0xffffffffu);
        put32(&bytes, 0xffffffffu);
        put16(&bytes, quint16(entry.name.size()));
        put16(&bytes, quint16(localExtra.size()));
        bytes += entry.name + localExtra + data;

        QByteArray extra;
        put16(&extra, 0x0001);
        put16(&extra, 24);
        put64(&extra, size);
        put64(&extra, quint64(data.size()));
        put64(&extra, offset);
        put32(&central, 0x02014b50);
        put16(&central, entry.madeBy);
        put16(&central, 45);
        put16(&central, entry.flags);
        put16(&central, entry.method);
        put32(&central, 0x00216000);
        put32(&central, crcOf(entry.data));
        put32(&central, 0xffffffffu);
        put32(&central, 0xffffffffu);
        put16(&central, quint16(entry.name.size()));
        put16(&central, quint16(extra.size()));
        put16(&central, 0);
        put16(&central, 0);
        put16(&central, 0);
        put32(&central, entry.externalAttr);
        // This 32-bit local header offset also defers to the extra field.
        put32(&central, 0xffffffffu);
        central += entry.name + extra;
    }
    const quint64 centralOffset = quint64(bytes.size());
    bytes += central;
    const quint64 end64Offset = quint64(bytes.size());
    // The zip64 end record. 44 is its size without the 4-byte signature and the 8-byte size field
    // itself (56 - 12). After two version fields come disk numbers 0, the entry counts, and the
    // central directory's size and offset.
    put32(&bytes, 0x06064b50);
    put64(&bytes, 44);
    put16(&bytes, 0x032d);
    put16(&bytes, 45);
    put32(&bytes, 0);
    put32(&bytes, 0);
    put64(&bytes, quint64(entries.size()));
    put64(&bytes, quint64(entries.size()));
    put64(&bytes, quint64(central.size()));
    put64(&bytes, centralOffset);
    // The locator: disk 0, where the zip64 end record starts, and 1 disk in total.
    put32(&bytes, 0x07064b50);
    put32(&bytes, 0);
    put64(&bytes, end64Offset);
    put32(&bytes, 1);
    // Classic end record with no comment.
    put32(&bytes, 0x06054b50);
    put16(&bytes, 0);
    put16(&bytes, 0);
    put16(&bytes, 0xffff);
    put16(&bytes, 0xffff);
    put32(&bytes, 0xffffffffu);
    put32(&bytes, 0xffffffffu);
    put16(&bytes, 0);
    return bytes;
}

// Builds copies named f0000, f0001 and so on, all with the same data, and then keeps only the
// first local entry. With two copies, the output is the first local header and its data, then the
// central directory with both records' offsets set to 0. Last comes the end record, with its
// central offset moved to where that directory now starts. The entry counts in the end record stay
// at copies.
QByteArray overlappingArchive(int copies, const QByteArray& data)
{
    QVector<RawEntry> names;
    for (int i = 0; i < copies; ++i)
        names.append(
            rawFile(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1(), data));
    // Each central record keeps its own name but points at the first local entry.
    QByteArray bytes = bytesOf(names);
    const int firstCentral = centralAt(bytes, 0);
    // With one copy there is no second local header, so the first central record marks where local
    // data ends.
    const int localSize = localAt(bytes, 1) < 0 ? firstCentral : localAt(bytes, 1);
    // Everything from the first central record up to the end record.
    QByteArray central = bytes.mid(firstCentral, endAt(bytes) - firstCentral);
    for (int i = 0; i < copies; ++i)
        set32(&central, centralAt(central, i) + 42, 0);
    QByteArray out = bytes.left(localSize);
    const quint32 centralOffset = quint32(out.size());
    out += central;
    QByteArray end = bytes.mid(endAt(bytes));
    // Offset 16 of the end record is the central directory offset, now earlier by the dropped
    // local entries.
    set32(&end, 16, centralOffset);
    return out + end;
}

QVector<Case> battery(const QString& outside)
{
    QVector<Case> cases;
    // Names are raw bytes, so outside goes in as UTF-8.
    const QByteArray outsideBytes = outside.toUtf8();
    addNameCases(&cases, outsideBytes);
    addWindowsNameCases(&cases);
    addLinkAndClashCases(&cases, outsideBytes);
    addDataCases(&cases);
    addLayoutCases(&cases);
    addEncodingCases(&cases);
    return cases;
}

} // namespace Hostile
