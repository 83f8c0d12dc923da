#include "session.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstring>

#include "session_kinds.h"

namespace desktop {

namespace {

// A session of a kind no implementation knows: every question to it fails the case.
class UnknownSession : public Session
{
public:
    explicit UnknownSession(const QString &kind) : kind(kind) { }

    // Answers without failing, because expectation() asks for the name: a case can still look up
    // its row when the kind is unknown.
    QString name() const override { return kind; }
    QList<Window> windows_of(qint64) override { return fail<QList<Window>>(); }
    QList<Window> all_windows() override { return fail<QList<Window>>(); }
    QList<QRect> outputs() override { return fail<QList<QRect>>(); }
    QImage screenshot() override { return fail<QImage>(); }
    void key(const QString &) override { fail<int>(); }
    void type(const QString &) override { fail<int>(); }
    void click(QPoint, int) override { fail<int>(); }
    bool activate(const Window &) override { return fail<bool>(); }
    bool request_close(const Window &) override { return fail<bool>(); }
    int workspace_count() override { return fail<int>(); }
    bool switch_workspace(int) override { return fail<bool>(); }
    std::unique_ptr<OtherClient> start_other(bool, const QRect &) override
    {
        return fail<std::unique_ptr<OtherClient>>();
    }
    TrayKind tray_kind() const override { return fail<TrayKind>(); }
    bool tray_icon_shown(qint64, int) override { return fail<bool>(); }
    QStringList tray_menu(qint64) override { return fail<QStringList>(); }
    bool tray_choose(qint64, const QString &) override { return fail<bool>(); }
    bool tray_click(qint64, TrayClick) override { return fail<bool>(); }
    QImage tray_icon_image(qint64) override { return fail<QImage>(); }
    QString tray_title(qint64) override { return fail<QString>(); }
    bool tray_empty() override { return fail<bool>(); }

private:
    // qFail() records the failure but does not leave the caller, so a value must still come back:
    // T() gives an empty list, false, 0 or a null pointer, and the case runs on with that until it
    // returns.
    template<typename T> T fail() const
    {
        const QString why = kind.isEmpty() ? QStringLiteral("TOLUMAR_SESSION is not set: run the suite through its "
                                                            "session script")
                                           : QStringLiteral("no session implementation for %1").arg(kind);
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        return T();
    }

    QString kind;
};

// A null value matches nothing; QTest gives a null tag for a case without data rows. The pattern
// must not be null, so callers test row.tag first.
bool matches(const char *pattern, const char *value)
{
    return value && std::strcmp(pattern, value) == 0;
}

} // namespace

Session &Session::get()
{
    // Built once, on the first call: a later change of TOLUMAR_SESSION has no effect in this
    // process.
    static const std::unique_ptr<Session> session = [] {
        const QString kind = qEnvironmentVariable("TOLUMAR_SESSION");
        // A maker that returns null passes the kind on to the next; the first object made is kept.
        for (auto make : {make_x11_session, make_wayland_session, make_shell_session, make_wine_session})
            if (std::unique_ptr<Session> made = make(kind))
                return made;
        return std::unique_ptr<Session>(new UnknownSession(kind));
    }();
    return *session;
}

// Before the application object, so by the kind alone.
QByteArray Session::client_platform()
{
    return is_wayland_kind(qEnvironmentVariable("TOLUMAR_SESSION")) ? QByteArrayLiteral("wayland")
                                                                    : QByteArrayLiteral("xcb");
}

bool Session::set_output_connected(int, bool)
{
    return false;
}

QList<Window> Session::rest_overlays(QColor, QColor)
{
    return {};
}

// The point goes on unchanged, so it is in the coordinates click() takes, not relative to the
// window.
void Session::click_in(const Window &, QPoint at, int button)
{
    click(at, button);
}

QPoint Session::close_button(const Window &)
{
    return {};
}

bool Session::draws_like_the_twin() const
{
    return true;
}

QString Session::field_text(QPoint)
{
    return {};
}

bool Session::request(const Window &, WindowRequest)
{
    return false;
}

QString Session::property(const Window &, const QString &)
{
    return {};
}

bool Session::switch_workspace_on(int, int index)
{
    return switch_workspace(index);
}

std::unique_ptr<LockScreen> Session::lock()
{
    return nullptr;
}

bool Session::one_output_only() const
{
    return false;
}

bool Session::entry_read(const QString &, int)
{
    return true;
}

std::unique_ptr<HeldKeyboard> Session::hold_keyboard()
{
    return nullptr;
}

// Only counts, adding none: with one workspace, a count of 1 gives true and 2 gives false.
bool Session::ensure_workspaces(int count)
{
    return workspace_count() >= count;
}

Expectation Session::expectation(const char *suite, const char *function, const char *tag) const
{
    const QByteArray session = name().toUtf8();
    // Order matters: a "*" row placed before one for a named session hides it for the same case. A
    // row with a null tag covers every data row, so a row for a single tag has to come before it.
    for (const ExpectationRow &row : expectation_rows()) {
        if ((std::strcmp(row.session, "*") == 0 || matches(row.session, session.constData()))
            && matches(row.suite, suite) && matches(row.function, function) && (!row.tag || matches(row.tag, tag)))
            return {row.kind, QString::fromUtf8(row.reason)};
    }
    // No row means the default, Runs with no reason.
    return {};
}

QString Session::expected_failure(const char *suite, const char *case_or_data_tag) const
{
    const QByteArray session = name().toUtf8();
    for (const ExpectationRow &row : expectation_rows()) {
        // Skip rows are passed over. The one string is tried as function and as tag, so a row for
        // function "f" with tag "t" is found by either "f" or "t".
        if (row.kind == Expectation::Fail
            && (std::strcmp(row.session, "*") == 0 || matches(row.session, session.constData()))
            && matches(row.suite, suite)
            && (matches(row.function, case_or_data_tag) || (row.tag && matches(row.tag, case_or_data_tag))))
            return QString::fromUtf8(row.reason);
    }
    return {};
}

Expectation current_expectation()
{
    // The executable's name, without its folder.
    static const QByteArray suite = QCoreApplication::applicationName().toUtf8();
    // Outside a test function QTest's name is null, which matches no row, so the result is Runs.
    return Session::get().expectation(suite.constData(), QTest::currentTestFunction(), QTest::currentDataTag());
}

} // namespace desktop
