#pragma once

#include "platform/folder.h"

#include <QString>
#include <QStringList>

// A file's identity as a record keeps it: "volume:index:birth", with ":indexHigh" where the
// system's file ids are longer than 64 bits.
inline QString identityText(const Platform::FileIdentity& identity)
{
    QString text
        = QStringLiteral("%1:%2:%3").arg(identity.volume).arg(identity.index).arg(identity.birth);
    if (identity.indexHigh != 0)
        text += QLatin1Char(':') + QString::number(identity.indexHigh);
    return text;
}

// Not valid when `text` holds none.
inline Platform::FileIdentity identityFromText(const QString& text)
{
    Platform::FileIdentity identity;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() == 3 || parts.size() == 4) {
        identity.volume = parts.at(0).toULongLong();
        identity.index = parts.at(1).toULongLong();
        identity.birth = parts.at(2).toULongLong();
        identity.indexHigh = parts.value(3).toULongLong();
    }
    return identity;
}
