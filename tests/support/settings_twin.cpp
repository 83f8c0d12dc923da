#include "settings_twin.h"

#include <QApplication>
#include <QFileDialog>
#include <QHash>
#include <QLineEdit>
#include <QSpinBox>
#include <QSystemTrayIcon>

#include "expected.h"
#include "qt_translation.h"
#include "settings_window.h"

namespace twin {

Widget widget(const char *name)
{
    static const QHash<QString, Widget> known = [] {
        QHash<QString, Widget> widgets;
        MainSettingWindow twin;
        twin.findChild<QSystemTrayIcon *>()->hide();
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.show();
        for (QWidget *widget : twin.findChildren<QWidget *>())
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
                widgets.insert(widget->objectName(),
                               {QRect(widget->mapTo(&twin, QPoint(0, 0)), widget->size()),
                                widget->grab().toImage().convertToFormat(QImage::Format_RGB32)});
        return widgets;
    }();
    if (!known.contains(QLatin1String(name)))
        qFatal("no widget %s", name);
    return known.value(QLatin1String(name));
}

Widget spin_text(const char *name, int value)
{
    const QRect spin_rect = widget(name).rect;
    QSpinBox spin;
    spin.setAttribute(Qt::WA_DontShowOnScreen);
    spin.setRange(value, value);
    spin.resize(spin_rect.size());
    spin.show();
    auto *field = spin.findChild<QLineEdit *>();
    return {field->geometry().translated(spin_rect.topLeft()),
            field->grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

Widget dialog_field(QSize dialog, const QString &text)
{
    // The program's dialog speaks Qt's Chinese, whose labels set the field's place.
    static const bool translated = (install_qt_translation(*QCoreApplication::instance()), true);
    Q_UNUSED(translated);
    QFileDialog twin(nullptr, expected::picture_caption, QString(), expected::picture_filter);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.resize(dialog);
    twin.show();
    auto *twin_field = twin.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!twin_field)
        return {};
    const QRect where(twin_field->mapTo(&twin, QPoint(0, 0)), twin_field->size());
    QLineEdit field;
    field.setAttribute(Qt::WA_DontShowOnScreen);
    field.resize(where.size());
    field.setText(text);
    field.setCursorPosition(int(text.size()));
    field.show();
    // The inside only: the frame shows the focus.
    const QRect inside = field.rect().adjusted(3, 3, -3, -3);
    return {inside.translated(where.topLeft()), field.grab(inside).toImage().convertToFormat(QImage::Format_RGB32)};
}

} // namespace twin
