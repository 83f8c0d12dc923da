// Draws the application icon at one size, the same design as the tray icon the
// program draws at run time: a #2277cc square with a white, outlined disc of
// half its width in the middle.
//
//   make_icon SIZE OUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const int size = std::atoi(argv[1]);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#2277cc")));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    painter.drawEllipse(16, 16, 32, 32);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
