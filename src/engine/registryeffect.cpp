// Registry values a run writes, each recorded with its type before it is written.
#include "engine/effects.h"

#include "engine/effectundo.h"
#include "engine/enginelog.h"
#include "engine/faultpoint.h"

#include <QDebug>

using Platform::RegistryValue;

namespace Effects
{

// All of a key's values are in one intent, each with what it held; the take-back puts a
// value back only while it still holds what the run wrote, so one the run never came to
// write keeps what it held.
bool setRegistryValues(
    InstallJournal* journal, const QString& keyPath, const RegistryValues& values, QString* error)
{
    QJsonArray recorded;
    for (const auto& value : values) {
        recorded.append(QJsonObject { { QStringLiteral("name"), value.first },
            { QStringLiteral("old"),
                Platform::readRegistryValueTyped(keyPath, value.first).toJson() },
            { QStringLiteral("new"), value.second.toJson() } });
    }
    const int index = journal->announce({ { QStringLiteral("kind"), QStringLiteral("values") },
                                            { QStringLiteral("key"), keyPath },
                                            { QStringLiteral("values"), recorded } },
        error);
    if (index < 0)
        return false;
    return Platform::writeRegistryValuesTyped(keyPath, values, error)
        && journal->confirm(index, { { QStringLiteral("written"), true } }, error);
}

} // namespace Effects

namespace EffectUndo
{

bool undoValues(const QJsonObject& effect)
{
    const QString keyPath = effect.value(QStringLiteral("key")).toString();
    bool done = true;
    for (const QJsonValue& item : effect.value(QStringLiteral("values")).toArray()) {
        const QJsonObject value = item.toObject();
        const QString name = value.value(QStringLiteral("name")).toString();
        const RegistryValue written
            = RegistryValue::fromJson(value.value(QStringLiteral("new")).toObject());
        const RegistryValue now = Platform::readRegistryValueTyped(keyPath, name);
        // Changed since by someone else, or never written: not the run's to put back.
        if (Platform::storedForm(now) != Platform::storedForm(written))
            continue;
        const RegistryValue old
            = RegistryValue::fromJson(value.value(QStringLiteral("old")).toObject());
        QString error;
        if (FaultPoint::undoFails("a registry value")
            || !Platform::writeRegistryValueTyped(keyPath, name, old, &error)) {
            qDebug() << "take-back: cannot restore" << keyPath << name << error;
            done = false;
            continue;
        }
        EngineLog::write(QStringLiteral("take-back: %1 registry value %2\\%3")
                             .arg(old.exists() ? QStringLiteral("restored")
                                               : QStringLiteral("removed"),
                                 keyPath, name));
    }
    removeKeyIfEmpty(keyPath);
    return done;
}

} // namespace EffectUndo
