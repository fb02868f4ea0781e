#pragma once

#include "basewidget.h"

#include <QElapsedTimer>
#include <QString>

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
    QNetworkAccessManager* reportManager = nullptr;
};
