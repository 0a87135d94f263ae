#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kinemo");
    QWidget window;
    window.setWindowTitle("Kinemo");
    window.resize(582, 560);
    window.show();
    return app.exec();
}
