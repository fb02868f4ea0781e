// The floor of a Qt Widgets start-up: an empty window of the installer's size and title.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Widget"));
    window.resize(586, 386);
    window.show();
    return app.exec();
}
