// The floor for the start-up benchmark: a bare Qt window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(744, 494);
    window.show();
    return app.exec();
}
