#include "app/choices.h"

namespace
{

bool decide(RunOptions::Choice given, bool otherwise)
{
    return given == RunOptions::Choice::Unset ? otherwise : given == RunOptions::Choice::Yes;
}

} // namespace

InstallChoices startingChoices(const EarlierInstallation& earlier, const RunOptions& options)
{
    InstallChoices choices;
    if (earlier.exists) {
        choices.startMenu = earlier.hasStartShortcut;
        choices.autoStart = earlier.hasRunValue;
    }
    choices.startMenu = decide(options.startMenu, choices.startMenu);
    choices.autoStart = decide(options.autoStart, choices.autoStart);
    return choices;
}
