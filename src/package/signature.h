#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Signatures in the format of the minisign tool: Ed25519 over the file itself ("Ed") or over
// its BLAKE2b-512 digest ("ED"), and a second signature binding the trusted comment to it.
namespace PackageSignature
{

struct PublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key; // 32 bytes
};

// Reads a public key file's text (an untrusted comment line, then the key in base64) or the
// base64 line alone. False with the reason when it is no Ed25519 key.
bool parsePublicKey(const QByteArray& text, PublicKey* key, QString* error);

// Whether `signatureText` (a .minisig file's text) signs `message` with one of `keys`,
// its trusted comment included. False with the reason otherwise.
bool verify(const QByteArray& message, const QByteArray& signatureText,
    const QList<PublicKey>& keys, QString* error);

} // namespace PackageSignature
