#pragma once

#include <QApplication>

class QLocalServer;
class QLocalSocket;

// The application object; it also tells whether another Installer is running.
class SingleApp : public QApplication {
    Q_OBJECT
public:
    SingleApp(int& argc, char** argv);

    bool exist();

signals:
    void showUp();

private:
    QLocalSocket* socket = nullptr;
    QLocalServer* server = nullptr;
};
