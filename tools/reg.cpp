// reg: the Windows command-line interface to the registry, over the same INI
// hives the Installer reads and writes through Platform::openRegistryKey.
#include "platform/platform.h"

#include <QScopedPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

const QString notFound
    = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.");
const QString completed = QStringLiteral("The operation completed successfully.");
// How Qt names a key's unnamed value on Windows, so both systems agree.
const QString defaultValue = QStringLiteral("Default");

// Writes the UTF-8 bytes as they are, with no newline added; callers end their own lines.
void out(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void err(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Always returns 1 so callers can return its result directly; for operation "query" the hint reads
// Type "REG QUERY /?" for usage.
int usageError(const QString& operation, const QString& message)
{
    err(QStringLiteral("ERROR: ") + message + QStringLiteral("\nType \"REG ") + operation.toUpper()
        + QStringLiteral(" /?\" for usage.\n"));
    return 1;
}

// Takes "/" or "-" and ignores case, so "/F", "-f" and "/f" are the same. The whole rest must
// equal the name, so "/ve" never counts as "/v".
bool isSwitch(const QString& arg, const char* name)
{
    return (arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-')))
        && arg.midRef(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A key as "HIVE" plus its path below the hive, with names spelled as stored.
struct Key {
    QString hive;
    QStringList path;

    // The hive alone names its root. Hive HKEY_CURRENT_USER with path {Software, App} gives
    // "HKEY_CURRENT_USER\Software\App", the form passed to Platform::openRegistryKey.
    QString fullName() const
    {
        return path.isEmpty() ? hive : hive + QLatin1Char('\\') + path.join(QLatin1Char('\\'));
    }
    QSettings* open() const { return Platform::openRegistryKey(fullName()); }
    // Appends one level without looking it up, so callers must pass names as stored, such as those
    // returned by subkeys.
    Key child(const QString& name) const { return Key { hive, path + QStringList { name } }; }
};

QString canonicalHive(const QString& name)
{
    // Short and long spellings both map to the long form, ignoring case: "hklm" and
    // "HKEY_Local_Machine" both give "HKEY_LOCAL_MACHINE". Any other text gives an empty string,
    // which parseKey rejects.
    static const char* const hives[][2] = {
        { "HKCU", "HKEY_CURRENT_USER" },
        { "HKLM", "HKEY_LOCAL_MACHINE" },
        { "HKCR", "HKEY_CLASSES_ROOT" },
        { "HKU", "HKEY_USERS" },
        { "HKCC", "HKEY_CURRENT_CONFIG" },
    };
    for (const auto& hive : hives) {
        if (name.compare(QLatin1String(hive[0]), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(hive[1]), Qt::CaseInsensitive) == 0)
            return QLatin1String(hive[1]);
    }
    return QString();
}

// Registry names ignore case, INI groups do not: a name matches the stored one
// spelled exactly, else the first that differs only in case.
QString storedName(const QStringList& stored, const QString& name)
{
    // An exact match wins, so with both "App" and "app" stored, "app" finds its own group. A name
    // stored in no spelling comes back as given.
    if (stored.contains(name))
        return name;
    for (const QString& candidate : stored) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return name;
}

bool parseKey(const QString& text, Key* key)
{
    // Empty parts are skipped, so "HKCU\\Software\" and "HKCU\Software" name the same key. A text
    // of only backslashes has no parts and fails.
    const QStringList parts = text.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    key->hive = canonicalHive(parts.first());
    if (key->hive.isEmpty())
        return false;
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(key->hive));
    // Goes down one group per part, so each level's spelling is matched among its own siblings.
    // After a part that is not stored, the levels below have nothing to match and keep the
    // caller's spelling.
    for (const QString& part : parts.mid(1)) {
        const QString name = storedName(settings->childGroups(), part);
        key->path << name;
        settings->beginGroup(name);
    }
    return true;
}

// A hive always counts as present. A key below it counts only when it holds a value or a subkey,
// since the INI hive keeps no empty groups.
bool exists(const Key& key)
{
    if (key.path.isEmpty())
        return true;
    QScopedPointer<QSettings> settings(key.open());
    return !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
}

QStringList sortedNames(QStringList names)
{
    // Sorts ignoring case, so "a", "B" and "c" come out in that order.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString valueLine(const QString& name, const QVariant& value)
{
    // The unnamed value, stored as "Default", is shown as "(Default)". A string list prints as
    // REG_MULTI_SZ with its items joined by a literal "\0"; anything else prints as REG_SZ through
    // toString.
    const QString shownName = name == defaultValue ? QStringLiteral("(Default)") : name;
    if (value.type() == QVariant::StringList)
        return QStringLiteral("    %1    REG_MULTI_SZ    %2\n")
            .arg(shownName, value.toStringList().join(QLatin1String("\\0")));
    return QStringLiteral("    %1    REG_SZ    %2\n").arg(shownName, value.toString());
}

QString valueLines(const Key& key)
{
    QScopedPointer<QSettings> settings(key.open());
    QString lines;
    for (const QString& name : sortedNames(settings->childKeys()))
        lines += valueLine(name, settings->value(name));
    return lines;
}

QStringList subkeys(const Key& key)
{
    QScopedPointer<QSettings> settings(key.open());
    return sortedNames(settings->childGroups());
}

bool commit(QSettings* settings)
{
    // sync writes the file at once. Any status other than NoError is reported as access denied,
    // whatever its cause.
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    err(QStringLiteral("ERROR: Access is denied.\n"));
    return false;
}

// Only an answer that starts with y or Y agrees. At end of input fgets fails, which counts as No,
// so a run with nothing on stdin cancels instead of waiting.
bool confirm(const QString& question)
{
    out(question + QStringLiteral(" (Yes/No)? "));
    std::fflush(stdout);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

struct Options {
    QString value; // empty with /ve
    // Set by the first /v or /ve. A second one of either matches no branch and ends in the syntax
    // error.
    bool hasValue = false;
    bool allValues = false;
    bool recursive = false;
    bool force = false;
    // Upper-cased when parsed. add accepts only REG_SZ and REG_EXPAND_SZ and stores both as plain
    // text.
    QString type = QStringLiteral("REG_SZ");
    QString data;
};

// Parses the switches after the key; false (after telling why) on anything the
// operation does not take.
bool parseOptions(const QString& operation, const QStringList& args, Options* options)
{
    const bool isQuery = operation == QLatin1String("query");
    const bool isAdd = operation == QLatin1String("add");
    const bool isDelete = operation == QLatin1String("delete");
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool takesText
            = isSwitch(arg, "v") || (isAdd && (isSwitch(arg, "d") || isSwitch(arg, "t")));
        // The check comes before the value is taken, so a trailing "/v", "/d" or "/t" is a syntax
        // error rather than a read past the end.
        if (takesText && i + 1 >= args.size()) {
            usageError(operation, QStringLiteral("Invalid syntax."));
            return false;
        }
        if (isSwitch(arg, "v") && !options->hasValue) {
            options->hasValue = true;
            options->value = args.at(++i);
        } else if (isSwitch(arg, "ve") && !options->hasValue) {
            options->hasValue = true;
            options->value = defaultValue;
        } else if (isDelete && isSwitch(arg, "va")) {
            options->allValues = true;
        } else if (isQuery && isSwitch(arg, "s")) {
            options->recursive = true;
        } else if (!isQuery && isSwitch(arg, "f")) {
            options->force = true;
        } else if (isAdd && isSwitch(arg, "d")) {
            options->data = args.at(++i);
        } else if (isAdd && isSwitch(arg, "t")) {
            options->type = args.at(++i).toUpper();
        } else {
            usageError(operation, QStringLiteral("Invalid syntax."));
            return false;
        }
    }
    // /va asks for every value, so naming one with /v or /ve as well is refused.
    if (options->hasValue && options->allValues) {
        usageError(operation, QStringLiteral("Invalid syntax."));
        return false;
    }
    // "\" and "/" separate groups in the INI hive; such a value name would
    // silently become a subkey.
    if (options->hasValue
        && (options->value.isEmpty() || options->value.contains(QLatin1Char('\\'))
            || options->value.contains(QLatin1Char('/')))) {
        // An empty /v name also lands here; the unnamed value is reached only through /ve.
        usageError(operation, QStringLiteral("Invalid value name."));
        return false;
    }
    return true;
}

int query(const Key& key, const Options& options)
{
    if (!exists(key)) {
        err(notFound + QLatin1Char('\n'));
        return 1;
    }

    if (options.hasValue) {
        // One value, here or (with /s) anywhere below.
        int matches = 0;
        QString text;
        // A std::function lets the lambda call itself. Each key is searched with its own spelling
        // of the name, and with /s every key below is visited depth first in sorted order.
        const std::function<void(const Key&)> search = [&](const Key& at) {
            QScopedPointer<QSettings> settings(at.open());
            const QString name = storedName(settings->childKeys(), options.value);
            if (settings->contains(name)) {
                text += at.fullName() + QLatin1Char('\n') + valueLine(name, settings->value(name))
                    + QLatin1Char('\n');
                ++matches;
            } else if (!options.recursive && name == defaultValue) {
                text += at.fullName() + QLatin1Char('\n')
                    + valueLine(name, QStringLiteral("(value not set)")) + QLatin1Char('\n');
                ++matches;
            }
            if (options.recursive) {
                for (const QString& sub : subkeys(at))
                    search(at.child(sub));
            }
        };
        search(key);
        if (matches == 0) {
            err(notFound + QLatin1Char('\n'));
            return 1;
        }
        out(QLatin1Char('\n') + text);
        if (options.recursive)
            out(QStringLiteral("End of search: %1 match(es) found.\n").arg(matches));
        return 0;
    }

    // /s with no value named lists the key and every key below it, each followed by its values,
    // depth first.
    if (options.recursive) {
        QString text;
        const std::function<void(const Key&)> walk = [&](const Key& at) {
            text += at.fullName() + QLatin1Char('\n') + valueLines(at) + QLatin1Char('\n');
            for (const QString& sub : subkeys(at))
                walk(at.child(sub));
        };
        walk(key);
        out(QLatin1Char('\n') + text);
        return 0;
    }

    // A plain query lists the key's own values, then the full name of each direct subkey without
    // its values.
    QString text = QLatin1Char('\n') + key.fullName() + QLatin1Char('\n') + valueLines(key)
        + QLatin1Char('\n');
    for (const QString& sub : subkeys(key))
        text += key.child(sub).fullName() + QLatin1Char('\n');
    out(text);
    return 0;
}

int add(const Key& key, const Options& options)
{
    // Any other type is refused. Both accepted types store the data as a plain string.
    if (options.type != QLatin1String("REG_SZ") && options.type != QLatin1String("REG_EXPAND_SZ"))
        return usageError(QStringLiteral("add"), QStringLiteral("Invalid syntax."));
    // An INI hive keeps no empty groups: a key without values exists once
    // something is stored in it.
    if (!options.hasValue) {
        // Adding a key without a value writes nothing, yet still reports success.
        out(completed + QLatin1Char('\n'));
        return 0;
    }

    QScopedPointer<QSettings> settings(key.open());
    const QString name = storedName(settings->childKeys(), options.value);
    // Asks only when the value already exists and /f is absent. A No, or end of input, cancels
    // with exit code 1 and leaves the value as it was.
    if (settings->contains(name) && !options.force
        && !confirm(QStringLiteral("Value %1 exists, overwrite").arg(name))) {
        out(QStringLiteral("The operation was canceled by the user.\n"));
        return 1;
    }
    // Without /d the data stays empty, so an empty string is stored.
    settings->setValue(name, options.data);
    if (!commit(settings.data()))
        return 1;
    out(completed + QLatin1Char('\n'));
    return 0;
}

// /v deletes one value, /va deletes every value stored directly in the key but keeps its subkeys,
// and otherwise the whole key goes with everything below it.
int remove(const Key& key, const Options& options)
{
    // Windows refuses to delete a hive; here it would wipe the whole file.
    if (key.path.isEmpty())
        return usageError(QStringLiteral("delete"), QStringLiteral("Invalid key name."));
    if (!exists(key)) {
        err(notFound + QLatin1Char('\n'));
        return 1;
    }

    QScopedPointer<QSettings> settings(key.open());
    if (options.hasValue) {
        const QString name = storedName(settings->childKeys(), options.value);
        if (!settings->contains(name)) {
            err(notFound + QLatin1Char('\n'));
            return 1;
        }
        if (!options.force && !confirm(QStringLiteral("Delete the registry value %1").arg(name))) {
            out(QStringLiteral("The operation was canceled by the user.\n"));
            return 1;
        }
        settings->remove(name);
    } else if (options.allValues) {
        if (!options.force
            && !confirm(QStringLiteral("Delete all values under the registry key %1")
                            .arg(key.fullName()))) {
            out(QStringLiteral("The operation was canceled by the user.\n"));
            return 1;
        }
        // childKeys returns a list that is fixed before the loop starts, so removing entries does
        // not disturb the iteration.
        for (const QString& name : settings->childKeys())
            settings->remove(name);
    } else {
        if (!options.force
            && !confirm(
                QStringLiteral("Permanently delete the registry key %1").arg(key.fullName()))) {
            out(QStringLiteral("The operation was canceled by the user.\n"));
            return 1;
        }
        // QSettings treats an empty name as the whole current group, so this removes the key's
        // values and all its subkeys.
        settings->remove(QString());
    }
    if (!commit(settings.data()))
        return 1;
    out(completed + QLatin1Char('\n'));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // At least an operation and a key are needed.
    if (args.size() < 2) {
        err(QStringLiteral("ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"));
        return 1;
    }

    // Lower-cased so "QUERY" and "Query" are accepted; usageError upper-cases it again for its
    // hint.
    const QString operation = args.at(0).toLower();
    if (operation != QLatin1String("query") && operation != QLatin1String("add")
        && operation != QLatin1String("delete")) {
        err(QStringLiteral("ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"));
        return 1;
    }
    Key key;
    if (!parseKey(args.at(1), &key))
        return usageError(operation, QStringLiteral("Invalid key name."));
    Options options;
    // parseOptions has already printed the reason.
    if (!parseOptions(operation, args.mid(2), &options))
        return 1;

    if (operation == QLatin1String("query"))
        return query(key, options);
    if (operation == QLatin1String("add"))
        return add(key, options);
    return remove(key, options);
}
