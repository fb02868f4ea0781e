#pragma once

#include "package/signature.h"

#include <QList>

// What the build chose: the vendor's public keys, and whether a folder that is not verified
// against them is refused. Made by the build from its settings, per program.
namespace BuiltIn
{

QList<PackageSignature::PublicKey> packageKeys();
bool requiresVerifiedPackage();

} // namespace BuiltIn
