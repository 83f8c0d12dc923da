// Another program's window: a line the keys it is given are typed into, each
// new text written to standard output on a line of its own; with --fullscreen,
// over its whole screen; with --geometry X,Y,W,H, asking for that place.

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
    const int at = int(app.arguments().indexOf(QStringLiteral("--geometry")));
    if (at > 0) {
        const QStringList place = app.arguments().value(at + 1).split(QLatin1Char(','));
        if (place.size() == 4)
            line.setGeometry(place.at(0).toInt(), place.at(1).toInt(), place.at(2).toInt(), place.at(3).toInt());
    }
    if (app.arguments().contains(QStringLiteral("--fullscreen")))
        line.showFullScreen();
    else
        line.show();
    return QApplication::exec();
}
