#ifndef TOLUMAR_TEST_SUPPORT_H
#define TOLUMAR_TEST_SUPPORT_H

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFileDialog>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>

#include "expected.h"
#include "images.h"
#include "rest_screen.h"

namespace test_support {

// The rest screens alive right now, shown or not.
inline QList<RestScreen *> rest_screens()
{
    QList<RestScreen *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *screen = qobject_cast<RestScreen *>(w))
            found.append(screen);
    return found;
}

// The covers of the other screens alive right now, shown or not.
inline QList<QWidget *> rest_covers()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("rest_cover"))
            found.append(w);
    return found;
}

// Sees every rest screen as it is being built and counts the rest screens
// alive at that moment, itself included: two means the previous screen was
// still there when the next rest began. Make it before the first screen.
class RestScreenWatch : public QObject
{
public:
    RestScreenWatch() { qApp->installEventFilter(this); }

    // The most rest screens alive while one was being built; 0 when none was.
    int most_alive() const { return most; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A screen's constructor gives it its children; it is told of each.
        if (event->type() != QEvent::ChildAdded)
            return false;
        auto *screen = qobject_cast<RestScreen *>(watched);
        if (screen && !alive.contains(screen)) {
            alive.removeIf([](const QPointer<RestScreen> &p) { return p.isNull(); });
            alive.append(screen);
            most = qMax(most, int(alive.size()));
        }
        return false;
    }

private:
    QList<QPointer<RestScreen>> alive;
    int most = 0;
};

// Delivers a time-out through the timer's own signal, so the connection is
// exercised without waiting out the period. A single-shot timer has stopped by
// the time it signals, as it would have on its own.
inline void fire(QTimer *timer)
{
    if (timer->isSingleShot())
        timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Runs the application's event loop as main() does, ended with 99 should
// nothing end it within ten seconds.
inline int exec_with_watchdog()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QApplication::exec();
}

// Answers the next open-file dialog from the event loop it runs: picks `path`,
// or cancels when it is empty. `check` may look at the dialog first.
template<typename Check> void answer_file_dialog(const QString &path, Check check)
{
    QTimer::singleShot(0, [path, check] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("no file dialog is open");
        check(dialog);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

inline void answer_file_dialog(const QString &path)
{
    answer_file_dialog(path, [](QFileDialog *) {});
}

} // namespace test_support

#endif
