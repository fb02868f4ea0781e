#pragma once

#include "ui/basewidget.h"

#include <QEventLoop>
#include <QObject>

namespace Ui {
class MsgBox;
}

// The branded modal message: type 1 informs (OK only), any other type asks
// (OK and Cancel). It deletes itself after its answer.
class MsgBox : public BaseWidget {
    Q_OBJECT
public:
    // Everything the dialog says besides its message.
    struct Texts {
        QString title;
        QString ok;
        QString cancel;
        QString name; // for screen readers: the title bar may say nothing
        QString close;
        static Texts inLanguage(bool chinese);
    };

    MsgBox(int type, const Texts& texts, QWidget* parent = nullptr);
    ~MsgBox() override;

    void setInfo(QString text);
    // False when the dialog's window could not be made (the system refused it, or
    // INSTALLER_DIALOG_FAULT asks tests to act so): nobody could ever answer it.
    bool isShown() const;
    void exec();
    int result() const { return answer; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_okBtn_clicked();
    void on_noBtn_clicked();
    void on_closeButton_clicked();

private:
    void finish(int value);
    void fitInfo();

    Ui::MsgBox* ui;
    QEventLoop loop;
    int answer = 0;
    bool answered = false;
};

// Blocking entry points: 0 when the user pressed OK, 1 for Cancel or close, notShown when
// the dialog could not be made (logged); the caller then ends the run with exit code 1.
class MsgTool : public QObject {
    Q_OBJECT
public:
    static constexpr int notShown = -1;
    static int showMessage(int type, QString text, bool chinese);
    static int information(QString text, bool chinese);
    static int question(QString text, bool chinese);
};
