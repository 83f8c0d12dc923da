// The floor: the least a Qt Widgets program of the settings window's shape costs.
// The same kinds of widgets in a 420 x 260 window, a tray icon and one pending
// 20-minute single-shot timer, and nothing else.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(420, 260);
    auto *layout = new QVBoxLayout(&window);
    // Texts of the same script and length as the settings window's: the CJK font is part of the cost.
    for (const QString &text : {QStringLiteral("一二三四五六七"), QStringLiteral("一二三四五六")}) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(text));
        row->addWidget(new QSpinBox);
        layout->addLayout(row);
    }
    auto *picture_row = new QHBoxLayout;
    picture_row->addWidget(new QLabel(QStringLiteral("一二三四五六七八九十")));
    picture_row->addWidget(new QPushButton(QStringLiteral("一二三四五六七")));
    layout->addLayout(picture_row);
    auto *buttons = new QHBoxLayout;
    for (const QString &text : {QStringLiteral("一二三四五六"), QStringLiteral("一二三四"), QStringLiteral("一二三四五六")})
        buttons->addWidget(new QPushButton(text));
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("一二三四五六七八九十一二")));

    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::blue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    QTimer pending;
    pending.setSingleShot(true);
    pending.start(20 * 60 * 1000);

    window.show();
    return QApplication::exec();
}
