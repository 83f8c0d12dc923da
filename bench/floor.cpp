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
    // The settings window's own texts: the pages of the CJK font that its glyphs
    // touch are a large part of the resident memory.
    for (const QString &text : {QStringLiteral("工作间隔(分钟):"), QStringLiteral("休息时长(秒):")}) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(text));
        row->addWidget(new QSpinBox);
        layout->addLayout(row);
    }
    auto *picture_row = new QHBoxLayout;
    picture_row->addWidget(new QLabel(QStringLiteral("未选择图片(默认黑屏)")));
    picture_row->addWidget(new QPushButton(QStringLiteral("选择休息背景图")));
    layout->addLayout(picture_row);
    auto *buttons = new QHBoxLayout;
    for (const QString &text :
         {QStringLiteral("启动后台计时"), QStringLiteral("停止计时"), QStringLiteral("彻底退出软件")})
        buttons->addWidget(new QPushButton(text));
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("由 Tolumar 团队制作 · 护眼休息提醒")));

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
