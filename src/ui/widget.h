#pragma once

#include "edition/edition.h"
#include "ui/basewidget.h"

#include <QString>

class InstallEngine;

namespace Ui
{
class Widget;
}

// The Installer's main window: banner, install button, fold-out options, progress and the
// finish screen. The installation itself is the engine's; the window shows what it says.
class Widget : public BaseWidget
{
    Q_OBJECT
public:
    explicit Widget(BaseWidget* parent = nullptr);
    ~Widget() override;

    void setProgress(int value);
    // Installs into `dir` at once (a reinstall); an empty `dir` leaves the window idle.
    void autoInstall(const QString& dir);
    // The folder field's value before anything is installed: /D= in a window run.
    void presetFolder(const QString& dir);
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

private:
    void showEdition();
    void initFolderAndOptions();
    void finishClick();
    void startAddOnInstaller(); // only a regular file of its name beside the Installer
    void startInstallation();
    void installationFailed(const QString& message);
    void showFinishScreen();
    // The message and, on a line of its own, where the install log is.
    QString withLogLine(const QString& message) const;
    void lockControls(bool locked);
    void collapse();
    void makeKeyboardReachable();

    // The edition this window installs, its `name` the display name of its language.
    Edition edition() const;

    Ui::Widget* ui;
    QString appDir; // the Installer's own folder
    QString installDir; // the base folder, as the folder field shows it
    QString exe;
    QString name;
    QString nameEN;
    QString third;
    QString mark;
    QString lang;
    bool isChinese = true;
    QString version;
    InstallEngine* engine = nullptr;
    QString clientPath; // once installed
    bool installing = false; // from the install click until the finish screen
    bool sessionEnding = false;
};
