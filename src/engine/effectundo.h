#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// How each kind of recorded effect is undone, and finished once its run commits.
namespace EffectUndo
{

// Undoes one effect; true when nothing of it is left to undo. `left` holds the newer
// effects that could not be undone (a folder they lie in is kept for them).
bool undo(const QJsonObject& effect, const QString& editionKey, const QJsonArray& left);
// Once the run commits: removes what the effect set aside. True when nothing is left.
bool finish(const QJsonObject& effect);

// Removes a key that holds nothing any more, so a taken-back run leaves no empty key.
void removeKeyIfEmpty(const QString& keyPath);

// Per kind, for undo().
bool undoEntry(const QJsonObject& effect, const QJsonArray& left);
bool finishEntry(const QJsonObject& effect);
bool undoValues(const QJsonObject& effect);
bool undoGrant(const QJsonObject& effect);
// Records written by an Installer before effects recorded their intent.
bool undoEarlierRecord(const QJsonObject& effect, const QString& editionKey);

} // namespace EffectUndo
