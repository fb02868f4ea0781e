/*
 * Works out how the start-menu and auto-start options begin. findEarlierInstallation reads what an
 * earlier installation left in the registry and on disk. startingChoices then lays the command
 * line's switches over that result, so it expects findEarlierInstallation's answer as input.
 */
#include "app/choices.h"

#include "engine/installcontext.h"
#include "engine/registrykeys.h"
#include "engine/steps.h"
#include "platform/platform.h"

#include <QFileInfo>

namespace
{

bool decide(RunOptions::Choice given, bool otherwise)
{
    // Unset keeps `otherwise`; any set value is true only for Yes. For example, No with
    // `otherwise` true gives false.
    return given == RunOptions::Choice::Unset ? otherwise : given == RunOptions::Choice::Yes;
}

} // namespace

InstallChoices startingChoices(const EarlierInstallation& earlier, const RunOptions& options)
{
    InstallChoices choices;
    // With no earlier installation, the struct's defaults (both true) stay as the base.
    if (earlier.exists) {
        choices.startMenu = earlier.hasStartShortcut;
        choices.autoStart = earlier.hasRunValue;
    }
    choices.startMenu = decide(options.startMenu, choices.startMenu);
    choices.autoStart = decide(options.autoStart, choices.autoStart);
    return choices;
}

EarlierInstallation findEarlierInstallation(const InstallOptions& options)
{
    EarlierInstallation earlier;
    const QString key = options.edition.editionKey();
    // An earlier installation counts as existing only when InstallDir under the edition's Settings
    // key reads as a non-empty string.
    earlier.exists = !Platform::readRegistryValue(RegistryKeys::settings(key),
        QStringLiteral("InstallDir"))
                          .toString()
                          .isEmpty();
    // Only whether the Run value named after the edition's exe is there matters, not what it
    // holds.
    earlier.hasRunValue
        = Platform::readRegistryValue(RegistryKeys::run(), options.edition.exe).isValid();
    InstallContext context;
    context.options = options;
    // A context with only the options filled in is what ShortcutsStep::paths gets here. The list
    // must have at least two entries; the second is taken as the start-menu shortcut.
    const QFileInfo shortcut(Platform::fsPath(ShortcutsStep::paths(context).at(1)));
    // isSymLink also counts a dangling link, for which exists() is false.
    earlier.hasStartShortcut = shortcut.exists() || shortcut.isSymLink();
    return earlier;
}
