// The anchor of start_benchmark: a bare Qt 6 window, shown and left idle.
// Built with the same compiler flags and Qt as Kestrow; nothing else in it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.setWindowTitle(QStringLiteral("bare"));
    window.show();
    return app.exec();
}
