#pragma once

#include "ui/basewidget.h"
#include "engine/journal.h"
#include "platform/folder.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class ZipThread;

namespace Ui
{
class Widget;
}

// The Installer's main window: banner, install button, fold-out options,
// progress, and after extraction the deployment and the finish screen.
class Widget : public BaseWidget
{
    Q_OBJECT
public:
    explicit Widget(BaseWidget* parent = nullptr);
    ~Widget() override;

    void setProgress(int value);
    void autoInstall(const QString& dir);
    // Starts the installation of a silent run: into /D=, else `storedDir` (a
    // reinstall), else the default folder. False when /D= is no absolute folder.
    bool installSilently(const QString& storedDir);
    // The session is ending: an installation under way stops and is taken back (exit 1).
    void endSession();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_install_clicked();
    void on_para_clicked();
    void on_minBtn_clicked();
    void on_closeBtn_clicked();
    void on_browse_clicked();
    void zipOver();
    void oneOk();

private:
    void finishClick();
    void finishSilently();
    void startInstallation();
    void refuseWhenTooSmall(const QString& archive);
    // The message and, on a line of its own, where the install log is.
    QString withLogLine(const QString& message) const;
    bool makeVersionedFolder(const QString& productName); // false: never, it exits
    // Takes back what the run made, says so with `cause` for the user (by default what
    // `reason` tells of it), exits 1.
    [[noreturn]] void failInstallation(const QString& reason, const QString& cause = QString());
    [[noreturn]] void abortInstallation(const QString& message, const QString& reason);
    void lockControls(bool locked);
    void collapse();
    void makeKeyboardReachable();

    // Deployment steps run by zipOver, in order; each says whether it succeeded.
    void refuseFailedExtraction();
    bool copyRuntimeFiles();
    bool createUserDataDir();
    bool renameClientExecutable();
    void copyIcon();
    void startAddOnInstaller();
    // A base or product folder of another user's: says which, takes back, exits.
    void refuseForeignFolder(const Platform::Folder& folder);
    // A file beside the Installer that is no regular file: says which, takes back, exits 1.
    [[noreturn]] void refuseSideFile(const QString& name, const QString& reason);
    bool createShortcuts(const QString& clientPath, const QString& uninstallerPath);
    bool writeAutoRun(const QString& clientPath);
    bool writeUninstallEntry(const QString& clientPath, const QString& uninstallerPath);
    bool writeClientSettings();
    bool grantPermissions();
    void removeLegacyPlugins();
    void sendChannelReport();
    void showFinishScreen();

    // What the run may change, remembered before it changes anything.
    bool beginJournal(const QStringList& createdFolders, QString* error);
    QStringList shortcutPaths() const; // the start-menu folder first, the desktop's last
    QStringList userDataPaths() const;
    QList<QPair<QString, QString>> registryValuesWritten() const; // key, value name
    // Says what failed, takes back everything the run did, and exits with 1.
    [[noreturn]] void failDeployment(const QString& chinese, const QString& english);

    QString clientPath() const;
    QString uninstallerPath() const;

    Ui::Widget* ui;
    QString version;
    ZipThread* zipThread = nullptr;
    QElapsedTimer stepTimer; // the running step of the installation, for the log
    int writtenEntries = 0;
    qint64 payloadBytes = -1; // uncompressed, from the archive's directory; -1 unreadable
    // Fixed at the install click: the deployment works with exactly what the extraction
    // did, whatever happens to the controls afterwards.
    QString productDir; // the product's own folder
    Platform::Folder productFolder; // held open from the install click: the grant's target
    Platform::Folder installFolder; // the versioned folder, this run's own, held open
    bool startMenuChosen = true;
    bool autoRunChosen = true;
    bool installing = false; // from the install click until the finish screen
    InstallJournal journal;
    QNetworkAccessManager* reportManager = nullptr;
};
