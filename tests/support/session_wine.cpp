// The Windows build under Wine on openbox (scripts/sessions/wine.sh): its
// windows are X windows that openbox manages, asked and driven as the openbox
// session asks and drives any program's. The program driver starts
// tests/tools/wine_program.sh, which execs tolumar.exe under Wine, so that its
// pid is the one its windows carry. What differs is how the program draws: in
// Windows' style with Wine's fonts, not as the twin in the test process.

#include <QProcess>

#include "session_kinds.h"
#include "x11.h"

namespace desktop {

namespace {

class WineSession : public Session
{
public:
    WineSession() : x11(make_x11_session(QStringLiteral("openbox"))) { }

    QString name() const override { return QStringLiteral("wine"); }

    QList<Window> windows_of(qint64 pid) override { return x11->windows_of(pid); }
    QList<Window> all_windows() override { return x11->all_windows(); }
    QList<QRect> outputs() override { return x11->outputs(); }
    QImage screenshot() override { return x11->screenshot(); }

    void key(const QString &keys) override { x11->key(keys); }
    void type(const QString &text) override { x11->type(text); }
    void click(QPoint at, int button) override { x11->click(at, button); }
    void click_in(const Window &window, QPoint at, int button) override { x11->click_in(window, at, button); }
    QPoint close_button(const Window &window) override { return x11->close_button(window); }
    bool activate(const Window &window) override { return x11->activate(window); }
    bool request_close(const Window &window) override { return x11->request_close(window); }
    bool request(const Window &window, WindowRequest what) override { return x11->request(window, what); }
    QString property(const Window &window, const QString &name) override { return x11->property(window, name); }

    bool draws_like_the_twin() const override { return false; }
    // Through the clipboard Wine shares with X, emptied first; selected by keys,
    // as a user copies it.
    QString field_text(QPoint at) override
    {
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("xclip -selection clipboard -i </dev/null")});
        x11::click(at);
        x11::key(QStringLiteral("End"));
        x11::key(QStringLiteral("shift+Home"));
        x11::key(QStringLiteral("ctrl+c"));
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                text = QString::fromUtf8(
                           x11::run(QStringLiteral("xclip"),
                                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}))
                           .trimmed();
                return !text.isEmpty();
            },
            2000);
        return text;
    }

    int workspace_count() override { return x11->workspace_count(); }
    bool ensure_workspaces(int count) override { return x11->ensure_workspaces(count); }
    bool switch_workspace(int index) override { return x11->switch_workspace(index); }

    // The program's rest guards against Windows' windows only.
    std::unique_ptr<OtherClient> start_other(bool, const QRect &) override
    {
        QTest::qFail("no other Windows program to start in the wine session yet", __FILE__, __LINE__);
        return nullptr;
    }

    TrayKind tray_kind() const override { return TrayKind::None; }
    bool tray_icon_shown(qint64, int) override { return false; }
    QStringList tray_menu(qint64) override { return {}; }
    bool tray_choose(qint64, const QString &) override { return false; }
    bool tray_click(qint64, TrayClick) override { return false; }
    QImage tray_icon_image(qint64) override { return {}; }
    QString tray_title(qint64) override { return {}; }
    bool tray_empty() override { return true; }

private:
    std::unique_ptr<Session> x11;
};

} // namespace

std::unique_ptr<Session> make_wine_session(const QString &kind)
{
    if (kind != QLatin1String("wine"))
        return nullptr;
    return std::make_unique<WineSession>();
}

} // namespace desktop
