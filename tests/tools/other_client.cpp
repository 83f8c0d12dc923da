// Another program's window in a Wayland session: a line the keys it is given
// are typed into, each new text written to standard output on a line of its own.

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tolumar-test-other"));
    QLineEdit line;
    line.setWindowTitle(QStringLiteral("other"));
    QObject::connect(&line, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    });
    line.resize(400, 100);
    line.show();
    return QApplication::exec();
}
