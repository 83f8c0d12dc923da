#include "desktop.h"

#include <QDir>
#include <QTest>

#include "expected.h"
#include "images.h"
#include "settings_twin.h"

namespace desktop {

namespace {

Window find(qint64 pid, const QString &id)
{
    for (const Window &w : Session::get().windows_of(pid))
        if (w.id == id)
            return w;
    return {};
}

// Anything but one colour: a widget drawn, where its looks cannot be compared.
bool drawn(const QImage &area)
{
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (area.pixel(x, y) != area.pixel(0, 0))
                return true;
    return false;
}

// Whether the widget shows at `where` as the twin draws it, or at all where the program draws otherwise.
bool shows_widget(const QImage &shot, const QRect &where, const QImage &look)
{
    if (!Session::get().draws_like_the_twin())
        return !shot.isNull() && drawn(shot.copy(where));
    return test_support::shows_at(shot, where, look);
}

QString at(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

QString describe(const QList<Window> &windows)
{
    QStringList seen;
    for (const Window &w : windows)
        seen << QStringLiteral("\"%1\" %2 at %3%4%5%6%7")
                    .arg(w.title, w.id, at(w.content), w.shown ? QString() : QStringLiteral(" hidden"),
                         w.minimised ? QStringLiteral(" minimised") : QString(),
                         w.fullscreen ? QStringLiteral(" full-screen") : QString(),
                         w.focused ? QStringLiteral(" focused") : QString());
    return seen.isEmpty() ? QStringLiteral("none") : seen.join(QStringLiteral(", "));
}

SettingsWindow::SettingsWindow(const Program &program) : pid(program.pid())
{
    // Learnt before the program shows anything the twin could come over.
    twin::widget("btn_quit");
}

bool SettingsWindow::wait_shown(int timeout_ms)
{
    Session &session = Session::get();
    QImage before;
    // Compositing window managers animate the map, and a click then may go
    // astray: shown once it holds still and shows a button as built (two frames
    // of a fade-in can match).
    const bool shown = QTest::qWaitFor(
        [&] {
            for (const Window &w : session.windows_of(pid))
                if (w.title == expected::title && w.shown && !w.fullscreen)
                    id = w.id;
            if (id.isEmpty())
                return false;
            const Window w = window();
            const QImage shot = session.screenshot();
            const QImage now = shot.copy(w.content);
            const twin::Widget quit = twin::widget("btn_quit", w.content.size(), picture);
            const bool still = !now.isNull() && now == before
                && shows_widget(shot, quit.rect.translated(w.content.topLeft()), quit.look);
            before = now;
            return still;
        },
        timeout_ms);
    if (!shown)
        qWarning("no settings window of process %lld shown and still; its windows: %s", pid,
                 qPrintable(describe(session.windows_of(pid))));
    return shown;
}

Window SettingsWindow::window()
{
    return find(pid, id);
}

QPoint SettingsWindow::centre_of(const char *widget)
{
    return window().content.topLeft() + in_window(widget).rect.center();
}

void SettingsWindow::click(const char *widget, bool covered)
{
    const Window w = window();
    const QPoint where = w.content.topLeft() + in_window(widget).rect.center();
    if (covered)
        Session::get().click_in(w, where);
    else
        Session::get().click(where);
}

bool SettingsWindow::shows_as_built(const char *widget)
{
    const twin::Widget built = in_window(widget);
    return shows_widget(Session::get().screenshot(), built.rect.translated(window().content.topLeft()), built.look);
}

bool SettingsWindow::spin_shows(const char *spin, int value)
{
    if (!Session::get().draws_like_the_twin())
        return Session::get().field_text(centre_of(spin)) == QString::number(value);
    const twin::Widget text = twin::spin_text(in_window(spin).rect, value);
    return test_support::shows_at(Session::get().screenshot(), text.rect.translated(window().content.topLeft()),
                                  text.look);
}

twin::Widget SettingsWindow::in_window(const char *widget)
{
    // Where the program's fonts differ, its window's size says nothing of the twin's layout.
    if (!Session::get().draws_like_the_twin())
        return twin::widget(widget);
    return twin::widget(widget, window().content.size(), picture);
}

void SettingsWindow::keep_shown(const char *spin, int value)
{
    if (!Session::get().draws_like_the_twin())
        return;
    const twin::Widget text = twin::spin_text(in_window(spin).rect, value);
    const QString base
        = QDir::current().absoluteFilePath(QStringLiteral("typed-%1-%2").arg(QLatin1String(spin)).arg(pid));
    Session::get().screenshot().copy(window().content).save(base + QStringLiteral("-window.png"));
    text.look.save(base + QStringLiteral("-expected.png"));
    qWarning("%s as shown in the window and as it should show at %d,%d: %s-{window,expected}.png", spin, text.rect.x(),
             text.rect.y(), qPrintable(base));
}

bool SettingsWindow::focus()
{
    if (QTest::qWaitFor([&] { return window().focused; }, 5000))
        return true;
    Session::get().activate(window());
    if (QTest::qWaitFor([&] { return window().focused; }, 10000))
        return true;
    qWarning("the settings window does not get the keyboard; the program's windows: %s",
             qPrintable(describe(Session::get().windows_of(pid))));
    return false;
}

bool SettingsWindow::type_into(const char *spin, int value)
{
    Session &session = Session::get();
    typed.insert(QByteArray(spin), value);
    auto all_shown = [this] {
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            if (!spin_shows(it.key().constData(), it.value()))
                return false;
        return true;
    };
    // A click that comes just after the window got the focus back may be lost,
    // and the keys go to the widget that had the focus: then whatever shows
    // wrong is typed again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!focus())
            return false;
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            if (spin_shows(it.key().constData(), it.value()))
                continue;
            // Sent to the window, so that the keys cannot overtake the click.
            click(it.key().constData(), true);
            session.key(QStringLiteral("ctrl+a"));
            session.type(QString::number(it.value()));
        }
        if (QTest::qWaitFor(all_shown, 7000))
            return true;
    }
    QStringList wrong;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        if (!spin_shows(it.key().constData(), it.value()))
            wrong << QStringLiteral("%1 (%2)").arg(QLatin1String(it.key())).arg(it.value());
    qWarning("typing %d into %s: still not shown by %s", value, spin, qPrintable(wrong.join(QStringLiteral(", "))));
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        if (!spin_shows(it.key().constData(), it.value()))
            keep_shown(it.key().constData(), it.value());
    return false;
}

bool SettingsWindow::choose_picture(const QString &path)
{
    Session &session = Session::get();
    Window dialog;
    auto dialog_up = [&] {
        dialog = {};
        for (const Window &w : session.windows_of(pid))
            if (w.title == expected::picture_caption && w.shown)
                dialog = w;
        return !dialog.id.isEmpty();
    };
    // Pressed again should the click be lost; once up, the dialog is modal and takes no second press.
    // Traced by strace on two busy cores, the dialog takes well over seven seconds to map.
    for (int attempt = 0; attempt < 3; ++attempt) {
        click("btn_pick");
        if (QTest::qWaitFor(dialog_up, 15000))
            break;
    }
    if (dialog.id.isEmpty() || !QTest::qWaitFor([&] { return dialog_up() && dialog.focused; }, 20000)) {
        qWarning("the picture dialog %s", dialog.id.isEmpty() ? "did not appear" : "did not get the keyboard");
        return false;
    }
    // On a busy machine what is typed does not always arrive as typed; then it is
    // typed again. Judged where the dialog is now: a compositor may place it again.
    auto field_shows = [&] {
        if (!dialog_up())
            return false;
        const twin::Widget field = twin::dialog_field(dialog.content.size(), path);
        return test_support::shows_at(session.screenshot(), field.rect.translated(dialog.content.topLeft()),
                                      field.look);
    };
    bool typed_in = false;
    for (int attempt = 0; attempt < 3 && !typed_in; ++attempt) {
        if (attempt > 0)
            session.key(QStringLiteral("ctrl+a"));
        session.type(path);
        typed_in = QTest::qWaitFor(field_shows, 10000);
    }
    if (!typed_in) {
        qWarning("the picture dialog's field does not show %s", qPrintable(path));
        return false;
    }
    session.key(QStringLiteral("Return"));
    // A path it cannot open leaves it open, with a message of the same title.
    if (QTest::qWaitFor([&] { return !dialog_up(); }, 20000)) {
        picture = path;
        return true;
    }
    qWarning("the picture dialog did not close");
    return false;
}

QList<Window> rest_windows(qint64 pid)
{
    const QList<QRect> outputs = Session::get().outputs();
    QList<Window> found = Session::get().rest_overlays();
    for (const Window &w : Session::get().windows_of(pid))
        if (w.shown && outputs.contains(w.content))
            found << w;
    return found;
}

Window rest_screen(qint64 pid, int timeout_ms)
{
    const QRect first = Session::get().outputs().value(0);
    Window rest;
    (void)QTest::qWaitFor(
        [&] {
            for (const Window &w : rest_windows(pid))
                if (w.content == first)
                    rest = w;
            return !rest.id.isEmpty();
        },
        timeout_ms);
    return rest;
}

QString shows_only_the_rest(QColor left, QColor right)
{
    const QImage shot = Session::get().screenshot();
    for (const QRect &output : Session::get().outputs()) {
        const QString why = test_support::shows_only_the_rest(shot.copy(output), left, right);
        if (!why.isEmpty())
            return QStringLiteral("the output at %1: %2").arg(at(output), why);
    }
    return QString();
}

bool window_manager_rows_only()
{
    return qEnvironmentVariable("TOLUMAR_ROWS") == QLatin1String("window-manager")
        || !qEnvironmentVariableIsEmpty("TOLUMAR_PROGRAM_PLATFORM");
}

bool windows_gone(qint64 pid, int timeout_ms)
{
    return QTest::qWaitFor([pid] { return Session::get().windows_of(pid).isEmpty(); }, timeout_ms);
}

} // namespace desktop
