#pragma once

#include "basewidget.h"
#include "platform/folder.h"

#include <QElapsedTimer>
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

protected:
    void keyPressEvent(QKeyEvent* event) override;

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
    bool makeVersionedFolder(const QString& productFolder);
    // Takes back what the run made, says so with `cause` for the user, exits 1.
    void failInstallation(const QString& reason, const QString& cause);
    void lockControls(bool locked);
    void collapse();
    void makeKeyboardReachable();

    // Deployment steps run by zipOver, in order.
    void refuseFailedExtraction();
    void copyRuntimeFiles();
    void createUserDataDir();
    void renameClientExecutable();
    void copyIcon();
    void createShortcuts(const QString& clientPath, const QString& uninstallerPath);
    void writeAutoRun(const QString& clientPath);
    void writeUninstallEntry(const QString& clientPath, const QString& uninstallerPath);
    void writeClientSettings();
    void grantPermissions();
    void removeLegacyPlugins();
    void sendChannelReport();
    void showFinishScreen();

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
    QString productDir; // the product's own folder, which the grant opens
    QStringList createdFolders; // above the versioned folder, made by this run, outermost first
    Platform::Folder installFolder; // the versioned folder, this run's own, held open
    bool startMenuChosen = true;
    bool autoRunChosen = true;
    QNetworkAccessManager* reportManager = nullptr;
};
