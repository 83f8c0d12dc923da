#ifndef TOLUMAR_SETTINGS_TWIN_H
#define TOLUMAR_SETTINGS_TWIN_H

// The settings window built in the test process as the program builds it, with
// the same code, style and fonts: where its named widgets sit and how they look
// at start. The twin is never mapped, so that it cannot take the focus from a
// program under test; its tray icon is gone at once. Learn them before starting
// programs.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace twin {

struct Widget
{
    QRect rect; // in the window
    QImage look;
};

Widget widget(const char *name);
// The same in a window of that size whose label shows the picture's path: both
// move the widgets.
Widget widget(const char *name, QSize window, const QString &picture);

// The text field of a spin box at `spin` in the window showing `value` as the
// settings window shows it (but for focus): where it sits in the window, and its picture.
Widget spin_text(const QRect &spin, int value);

// The inside of the open-file dialog's file-name field showing `text`, in a
// dialog of that size, drawn without its focus frame: where it sits in the
// dialog, and its picture.
Widget dialog_field(QSize dialog, const QString &text);

} // namespace twin

#endif
