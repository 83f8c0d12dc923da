// Draws the application icon, the same design as the tray icon the program
// draws at run time: a #2277cc square with a white, outlined disc of half its
// width in the middle. One PNG at one size, or a Windows icon holding the sizes
// Windows asks for, each a PNG.
//
//   make_icon SIZE OUT.png
//   make_icon ico OUT.ico

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#2277cc")));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    painter.drawEllipse(16, 16, 32, 32);
    painter.end();
    return image;
}

template<typename T> void put(QByteArray &out, T value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// ICONDIR, one ICONDIRENTRY per image, then the images themselves.
bool save_ico(const QString &path)
{
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const quint16 count = sizeof sizes / sizeof *sizes;
    QList<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!draw(size).save(&buffer, "PNG"))
            return false;
        pngs.append(png);
    }
    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, 1);
    put<quint16>(out, count);
    quint32 offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        out.append(char(sizes[i] % 256)); // 0 stands for 256
        out.append(char(sizes[i] % 256));
        out.append(char(0)); // no palette
        out.append(char(0));
        put<quint16>(out, 1); // planes
        put<quint16>(out, 32); // bits per pixel
        put<quint32>(out, quint32(pngs[i].size()));
        put<quint32>(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "ico") == 0)
        return save_ico(out) ? 0 : 1;
    return draw(std::atoi(argv[1])).save(out, "PNG") ? 0 : 1;
}
