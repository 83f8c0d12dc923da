#include "settings_twin.h"

#include <QApplication>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QSystemTrayIcon>

#include "expected.h"
#include "qt_translation.h"
#include "settings_window.h"

namespace twin {

namespace {

// Where the window's named widgets sit and how they look, at the size it has
// and with the picture's path in its label, as the layout moves them for both;
// the window itself under the empty name.
QHash<QString, Widget> learn(QSize size, const QString &picture)
{
    QHash<QString, Widget> widgets;
    MainSettingWindow twin;
    twin.findChild<QSystemTrayIcon *>()->hide();
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    if (!picture.isEmpty())
        twin.findChild<QLabel *>(QStringLiteral("lbl_img"))->setText(picture);
    twin.show();
    if (size.isValid()) {
        twin.resize(size);
        twin.layout()->activate();
    }
    widgets.insert(QString(), {twin.rect(), QImage()});
    for (QWidget *widget : twin.findChildren<QWidget *>())
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
            widgets.insert(widget->objectName(),
                           {QRect(widget->mapTo(&twin, QPoint(0, 0)), widget->size()),
                            widget->grab().toImage().convertToFormat(QImage::Format_RGB32)});
    return widgets;
}

Widget known(const QHash<QString, Widget> &widgets, const char *name)
{
    if (!widgets.contains(QLatin1String(name)))
        qFatal("no widget %s", name);
    return widgets.value(QLatin1String(name));
}

} // namespace

namespace {

// The window as it starts: learnt once, first thing, as every twin shows its
// tray icon for a moment, which a tray host may keep listing once the test
// process has hidden it too soon after.
const QHash<QString, Widget> &as_built()
{
    static const QHash<QString, Widget> built = learn(QSize(), QString());
    return built;
}

} // namespace

Widget widget(const char *name)
{
    return known(as_built(), name);
}

Widget widget(const char *name, QSize window, const QString &picture)
{
    if (picture.isEmpty() && window == known(as_built(), "").rect.size())
        return known(as_built(), name);
    static QHash<QString, QHash<QString, Widget>> seen;
    const QString state = QStringLiteral("%1x%2 %3").arg(window.width()).arg(window.height()).arg(picture);
    if (!seen.contains(state))
        seen.insert(state, learn(window, picture));
    return known(seen.value(state), name);
}

Widget spin_text(const QRect &spin_rect, int value)
{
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
