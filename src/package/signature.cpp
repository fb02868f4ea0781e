/*
 * Parses minisign public keys and checks minisign signatures with libsodium. verify splits the
 * signature text into lines and decodes them with strict base64. It finds the key by its 8-byte
 * id, checks the Ed25519 signature over the message or over its BLAKE2b-512 digest, and then
 * checks the global signature over that signature plus the trusted comment; both must hold.
 */
#include "package/signature.h"

#include <QList>

#include <sodium.h>

namespace PackageSignature
{

namespace
{

constexpr int keyIdBytes = 8;

// The non-empty lines of a key or signature file.
QList<QByteArray> linesOf(const QByteArray& text)
{
    // A trailing CR is stripped so CRLF files parse like LF ones, and blank lines are dropped so
    // they cannot shift line positions.
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Strict base64: what it decodes to must encode back to the same text.
QByteArray decoded(const QByteArray& base64)
{
    // Rejects non-canonical text such as "QQ" without its padding, because re-encoding gives
    // "QQ=="; the empty result then fails every size test.
    const QByteArray bytes = QByteArray::fromBase64(base64);
    return bytes.toBase64() == base64 ? bytes : QByteArray();
}

const PublicKey* keyWithId(const QList<PublicKey>& keys, const QByteArray& keyId)
{
    for (const PublicKey& key : keys) {
        if (key.keyId == keyId)
            return &key;
    }
    return nullptr;
}

bool verifiedBy(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

QByteArray blake2b512(const QByteArray& message)
{
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()),
        reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
        nullptr, 0);
    return digest;
}

} // namespace

bool parsePublicKey(const QByteArray& text, PublicKey* key, QString* error)
{
    const QList<QByteArray> lines = linesOf(text);
    // Only the last line is decoded, so a leading untrusted comment is skipped. A valid key is 42
    // bytes: "Ed", 8 id bytes and 32 key bytes.
    const QByteArray bytes = lines.isEmpty() ? QByteArray() : decoded(lines.last());
    if (bytes.size() != 2 + keyIdBytes + int(crypto_sign_PUBLICKEYBYTES)
        || !bytes.startsWith("Ed")) {
        *error = QStringLiteral("not an Ed25519 public key");
        return false;
    }
    key->keyId = bytes.mid(2, keyIdBytes);
    key->key = bytes.mid(2 + keyIdBytes);
    return true;
}

bool verify(const QByteArray& message, const QByteArray& signatureText,
    const QList<PublicKey>& keys, QString* error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("the signature library could not start");
        return false;
    }
    const QList<QByteArray> lines = linesOf(signatureText);
    const QByteArray trustedPrefix("trusted comment: ");
    // A .minisig holds four lines: untrusted comment, signature, trusted comment and global
    // signature; any other count leaves both of these empty.
    const QByteArray signature = lines.size() == 4 ? decoded(lines.at(1)) : QByteArray();
    const QByteArray global = lines.size() == 4 ? decoded(lines.at(3)) : QByteArray();
    const int signatureBytes = 2 + keyIdBytes + int(crypto_sign_BYTES);
    // With a wrong line count the size test fails first, so lines.at(2) is only reached when four
    // lines exist. A valid signature decodes to 2 + 8 + 64 = 74 bytes.
    if (signature.size() != signatureBytes || global.size() != int(crypto_sign_BYTES)
        || !lines.at(2).startsWith(trustedPrefix)
        || (!signature.startsWith("Ed") && !signature.startsWith("ED"))) {
        *error = QStringLiteral("the signature is not in the expected form");
        return false;
    }
    const PublicKey* key = keyWithId(keys, signature.mid(2, keyIdBytes));
    if (!key) {
        *error = QStringLiteral("signed with a key this Installer does not know");
        return false;
    }
    const QByteArray sig = signature.mid(2 + keyIdBytes);
    const bool prehashed = signature.startsWith("ED");
    // The global signature covers the 64 signature bytes followed by the trusted comment without
    // its prefix, so the comment cannot be swapped.
    if (!verifiedBy(sig, prehashed ? blake2b512(message) : message, key->key)
        || !verifiedBy(global, sig + lines.at(2).mid(trustedPrefix.size()), key->key)) {
        *error = QStringLiteral("the signature does not match");
        return false;
    }
    return true;
}

} // namespace PackageSignature
