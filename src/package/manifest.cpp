/*
 * Turns the manifest's text into entries. parse checks the header line and the final newline, then
 * passes each later line to parseLine, which takes size, digest and name out of one line and
 * rejects any line that is not exactly in that form. Names are compared case-folded, so a name
 * repeated in any case fails the whole manifest. The first bad line ends parsing with an error
 * that names it.
 */
#include "package/manifest.h"

#include <QSet>

namespace PackageManifest
{

namespace
{

const QByteArray header("package manifest 1");
constexpr int digestHexDigits = 64;

bool isLowerHex(const QByteArray& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && name != fileName() && name != signatureFileName();
}

bool parseLine(const QByteArray& line, ManifestEntry* entry)
{
    const int afterSize = line.indexOf(' ');
    const int afterDigest = afterSize < 0 ? -1 : line.indexOf(' ', afterSize + 1);
    // The digest must fill exactly the gap between the two spaces: for "12 <64 hex digits> a.txt",
    // afterSize is 2 and afterDigest must be 67. With no space at all, -1 never equals 64.
    if (afterDigest != afterSize + 1 + digestHexDigits)
        return false;
    const QByteArray size = line.left(afterSize);
    const QByteArray digest = line.mid(afterSize + 1, digestHexDigits);
    // At most 18 digits keeps the value within qint64. No leading zero means each size has one
    // spelling, apart from "0".
    bool ok = !size.isEmpty() && size.size() <= 18 && (size == "0" || !size.startsWith('0'));
    for (char c : size)
        ok = ok && c >= '0' && c <= '9';
    entry->size = ok ? size.toLongLong(&ok) : 0;
    entry->digest = QByteArray::fromHex(digest);
    entry->name = QString::fromUtf8(line.mid(afterDigest + 1));
    // The round trip rejects names whose bytes are not valid UTF-8, since fromUtf8 would replace
    // them.
    return ok && isLowerHex(digest) && isPlainName(entry->name)
        && entry->name.toUtf8() == line.mid(afterDigest + 1);
}

} // namespace

QString fileName()
{
    return QStringLiteral("manifest");
}

QString signatureFileName()
{
    return QStringLiteral("manifest.minisig");
}

bool parse(const QByteArray& text, QVector<ManifestEntry>* entries, QString* error)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.takeFirst() != header || !text.endsWith('\n')) {
        *error = QStringLiteral("not a package manifest");
        return false;
    }
    // split leaves an empty element after the final '\n'.
    lines.removeLast(); // after the last line's end
    entries->clear();
    QSet<QString> seen;
    for (int i = 0; i < lines.size(); ++i) {
        ManifestEntry entry;
        if (!parseLine(lines.at(i), &entry) || seen.contains(entry.name.toCaseFolded())) {
            *error = QStringLiteral("the package manifest's line %1 is not an entry").arg(i + 2);
            return false;
        }
        seen.insert(entry.name.toCaseFolded());
        entries->append(entry);
    }
    return true;
}

} // namespace PackageManifest
