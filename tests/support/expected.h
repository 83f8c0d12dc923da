#ifndef TOLUMAR_EXPECTED_H
#define TOLUMAR_EXPECTED_H

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

// What the user is promised to see, in one place for every test.
namespace expected {

inline const QString title = QStringLiteral("Tolumar");
inline constexpr QSize settings_size(420, 260);
inline const QString picture_caption = QStringLiteral("选择休息背景图片");
inline const QString picture_filter = QStringLiteral("图片(*.jpg *.png *.jpeg *.bmp)");
inline const QStringList tray_items = {QStringLiteral("打开设置"), QStringLiteral("退出程序")};
inline const QColor tray_blue(0x22, 0x77, 0xcc);

QString countdown(int left_sec);

} // namespace expected

#endif
