/*
 * Keeps the run's record as one JSON text in a per-edition registry value, and save() rewrites the
 * whole record after each change. begin() starts a record only where no value is stored.
 * announce() and confirm() then add and amend one entry per effect. commit() marks the record
 * committing before finishCommit() finishes the entries, while rollBack() undoes them newest
 * first. recover() runs at start on a leftover record and, unless another live process owns it,
 * completes or takes it back. Entries that cannot be handled now are stored again for the next
 * start.
 */
#include "engine/journal.h"

#include "engine/effectundo.h"
#include "engine/enginelog.h"
#include "engine/faultpoint.h"
#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/platform.h"

#include <QDebug>
#include <QScopedPointer>
#include <QSettings>

namespace
{

const char journalValue[] = "PendingInstall";

// The pid is stored as a string; ownerOf reads it back with toLongLong, which gives 0 for a
// missing or non-numeric value.
QJsonObject ownerJson(const Platform::ProcessStamp& owner)
{
    return { { QStringLiteral("pid"), QString::number(owner.pid) },
        { QStringLiteral("started"), owner.started } };
}

Platform::ProcessStamp ownerOf(const QJsonObject& record)
{
    const QJsonObject owner = record.value(QStringLiteral("owner")).toObject();
    return { owner.value(QStringLiteral("pid")).toString().toLongLong(),
        owner.value(QStringLiteral("started")).toString() };
}

// An absent or empty value yields an empty object, which the private constructor reads as pid 0,
// not committing and no effects.
QJsonObject storedRecord(const QString& editionKey)
{
    const QString text = Platform::readRegistryValue(
        InstallJournal::keyPath(editionKey), QLatin1String(journalValue))
                             .toString();
    return text.isEmpty() ? QJsonObject() : XFunc::stringToJson(text);
}

// Tests presence, not content: a value that is there but empty still counts, so begin() refuses
// and recover() goes on to process it.
bool hasStoredRecord(const QString& editionKey)
{
    return Platform::readRegistryValue(
        InstallJournal::keyPath(editionKey), QLatin1String(journalValue))
        .isValid();
}

} // namespace

InstallJournal::InstallJournal(const QString& editionKey, const QJsonObject& record)
    : key(editionKey)
    , owner(ownerOf(record))
    , committing(record.value(QStringLiteral("state")).toString() == QLatin1String("committing"))
    , effects(record.value(QStringLiteral("effects")).toArray())
{
}

QString InstallJournal::keyPath(const QString& editionKey)
{
    return RegistryKeys::company(editionKey);
}

const char* InstallJournal::valueName()
{
    return journalValue;
}

// On success *journal becomes the new record, already written with this process as owner and no
// effects; on any failure *journal is left as it was.
bool InstallJournal::begin(const QString& editionKey, InstallJournal* journal, QString* error)
{
    if (hasStoredRecord(editionKey)) {
        *error = QStringLiteral("an earlier run's record is still there");
        return false;
    }
    InstallJournal started;
    started.key = editionKey;
    started.owner = Platform::currentProcess();
    if (!started.save(error))
        return false;
    *journal = std::move(started);
    return true;
}

InstallJournal::Recovery InstallJournal::recover(const QString& editionKey)
{
    if (!hasStoredRecord(editionKey))
        return Recovery::Nothing;
    const QJsonObject record = storedRecord(editionKey);
    InstallJournal pending(editionKey, record);
    // A record is skipped only when its owner still runs and is another process; one owned by a
    // dead process, or by this one, is processed.
    if (Platform::isRunning(pending.owner) && pending.owner.pid != Platform::currentProcess().pid)
        return Recovery::OwnedByLiveRun;
    qCDebug(engineTrace) << "taking back or completing an unfinished installation:" << record;
    // A committing record belonged to a run that finished its steps, so it is completed rather
    // than undone; Pending means some entries remain stored.
    if (pending.committing) {
        EngineLog::write(QStringLiteral("completing an installation an earlier run left "
                                        "unfinished after its last step"));
        return pending.finishCommit() ? Recovery::Finished : Recovery::Pending;
    }
    EngineLog::write(QStringLiteral("taking back an installation an earlier run left unfinished"));
    return pending.rollBack() ? Recovery::Finished : Recovery::Pending;
}

// The intent is stored before the effect acts, so a crash after this save leaves an entry the next
// start can undo. On a failed write the entry leaves memory again, and -1 tells the caller not to
// act.
int InstallJournal::announce(const QJsonObject& intent, QString* error)
{
    FaultPoint::reach("before an intent");
    effects.append(intent);
    if (!save(error)) {
        effects.removeLast();
        return -1;
    }
    FaultPoint::reach("after an intent");
    return effects.size() - 1;
}

// Merges `fields` into the entry, overwriting keys it already has; `index` is one announce()
// returned. If the write fails, the merged fields stay in memory.
bool InstallJournal::confirm(int index, const QJsonObject& fields, QString* error)
{
    FaultPoint::reach("before a confirmation");
    QJsonObject effect = effects.at(index).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        effect.insert(it.key(), it.value());
    effects.replace(index, effect);
    if (!save(error))
        return false;
    FaultPoint::reach("after a confirmation");
    return true;
}

// The state key is written only while committing, and its absence reads back as not committing.
// Success is judged by the QSettings status after sync().
bool InstallJournal::save(QString* error) const
{
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
    QJsonObject record { { QStringLiteral("owner"), ownerJson(owner) },
        { QStringLiteral("effects"), effects } };
    if (committing)
        record.insert(QStringLiteral("state"), QStringLiteral("committing"));
    settings->setValue(QLatin1String(journalValue), XFunc::jsonToString(record));
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("cannot write the registry key ") + keyPath(key);
    return false;
}

// The value is removed first; only when that write succeeds are the edition key and then the
// company root removed if empty, and the in-memory state reset so isActive() turns false.
bool InstallJournal::clear(QString* error)
{
    {
        QScopedPointer<QSettings> settings(Platform::openRegistryKey(keyPath(key)));
        settings->remove(QLatin1String(journalValue));
        settings->sync();
        if (settings->status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write the registry key ") + keyPath(key);
            return false;
        }
    }
    EffectUndo::removeKeyIfEmpty(keyPath(key));
    EffectUndo::removeKeyIfEmpty(RegistryKeys::companyRoot());
    key.clear();
    effects = QJsonArray();
    committing = false;
    return true;
}

// Entries are undone last to first, and failures are prepended so `left` keeps their original
// order. Example: with [A, B, C] and B failing, C and A are undone, the stored record holds only
// [B], and false is returned.
bool InstallJournal::rollBack()
{
    if (!isActive())
        return true;
    QJsonArray left;
    for (int i = effects.size() - 1; i >= 0; --i) {
        const QJsonObject effect = effects.at(i).toObject();
        if (!EffectUndo::undo(effect, key, left))
            left.prepend(effect);
    }
    if (left.isEmpty())
        return clear(nullptr);
    // What could not be undone waits for the next start, which finishes it first.
    effects = left;
    save(nullptr);
    EngineLog::write(
        QStringLiteral("take-back: %1 changes could not be undone now; the next start tries again")
            .arg(left.size()));
    EngineLog::takeBackLeft(left.size());
    return false;
}

// The committing flag is stored before any set-aside file goes, so a kill after this save leaves a
// record recover() completes instead of undoing. If the save fails the flag is reset. Entries
// finishCommit() leaves do not make commit() fail.
bool InstallJournal::commit(QString* error)
{
    if (!isActive())
        return true;
    FaultPoint::reach("before the commit");
    committing = true;
    if (!save(error)) {
        committing = false;
        return false;
    }
    FaultPoint::reach("after the commit is recorded");
    // The installation stands from here on. What was set aside and cannot go now (a file
    // held open) stays recorded; the next start removes it before it does anything else.
    if (!finishCommit())
        EngineLog::write(QStringLiteral("some replaced files could not be removed now; the "
                                        "next start removes them"));
    return true;
}

// Finishes entries oldest first, keeping the order of those left; true only when all finished and
// the record was cleared.
bool InstallJournal::finishCommit()
{
    QJsonArray left;
    for (const QJsonValue& effect : qAsConst(effects)) {
        if (!EffectUndo::finish(effect.toObject()))
            left.append(effect);
    }
    if (left.isEmpty())
        return clear(nullptr);
    effects = left;
    save(nullptr);
    return false;
}
