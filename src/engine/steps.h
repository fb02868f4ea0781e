#pragma once

#include "engine/installcontext.h"

#include <QStringList>

// The installation's steps, in the order the engine runs them.

// The product's folder below the base folder, and in it the versioned folder, made
// exclusively and privately: anything already at its path makes the step try a fresh stamp.
class VersionedFolderStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("versioned folder"); }
    StepOutcome perform(InstallContext& context) override;
};

// The Installer's own runtime files win over the payload's copies.
class RuntimeFilesStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("runtime files"); }
    StepOutcome perform(InstallContext& context) override;
    // The files it copies from the Installer's folder.
    static QStringList fileNames();
};

// The per-user data folder with SPCache; a user's own cache is never replaced.
class UserDataStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("user data folder"); }
    StepOutcome perform(InstallContext& context) override;
    // The data folder, the edition's folder, AllUser and SPCache, "/"-separated.
    static QStringList paths(const QString& editionKey);
};

class RenameClientStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("rename client"); }
    StepOutcome perform(InstallContext& context) override;
};

// The icon beside the client; a failure is logged and the installation goes on.
class IconStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("icon"); }
    StepOutcome perform(InstallContext& context) override;
};

// Start-menu and desktop shortcuts. A shortcut's path holding a folder, or anything else
// that is not a file or link, fails the step with that cause: it is never deleted.
class ShortcutsStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("shortcuts"); }
    StepOutcome perform(InstallContext& context) override;
    // The start-menu folder first, the desktop's shortcut last.
    static QStringList paths(const InstallContext& context);
};

class AutoRunStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("auto-start value"); }
    StepOutcome perform(InstallContext& context) override;
};

class UninstallEntryStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("uninstall entry"); }
    StepOutcome perform(InstallContext& context) override;
};

class ClientSettingsStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("client settings"); }
    StepOutcome perform(InstallContext& context) override;
};

// Full control for Everyone on the product's own folder itself and on this run's versioned
// tree, set through their held handles; never one above it, never an older version's folder.
class GrantStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("permissions"); }
    StepOutcome perform(InstallContext& context) override;
};

// The older client's 3ds Max plug-ins, set aside until the run commits; nothing that can
// fail the run.
class LegacyPluginsStep : public InstallStep
{
public:
    QString name() const override { return QStringLiteral("old plug-ins"); }
    StepOutcome perform(InstallContext& context) override;
};
