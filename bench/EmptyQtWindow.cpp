#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// The least a Qt Widgets chat window is: a menu, a text view and an input
// line, connected to nothing. The GUI bench starts it as it starts Tarvo, so
// the floor Qt itself sets for start-up and memory is measured beside both.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QPlainTextEdit(QStringLiteral("* Connecting to 127.0.0.1")));
    layout->addWidget(new QLineEdit);
    window.setCentralWidget(central);
    window.setGeometry(0, 0, 1024, 700);
    window.show();
    return app.exec();
}
