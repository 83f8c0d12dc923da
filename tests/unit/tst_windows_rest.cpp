// The Windows rest's own decisions, where Wine cannot show the system's part:
// which keys a rest swallows, and which windows it moves to the virtual desktop
// the user sees (through a fake of the system's virtual desktops).

#include <QHash>
#include <QList>
#include <QTest>

#include <optional>

#include "windows_rest_keeper.h"
#include "windows_virtual_desktops.h"

Q_DECLARE_METATYPE(windows_rest::KeyStroke)

namespace {

// Desktops as numbers: 0 is the one the user sees; a window without one cannot be told.
class FakeDesktops : public VirtualDesktops
{
public:
    QHash<HWND, int> desktop_of;
    bool tells_current = true;
    QList<QPair<HWND, int>> moves;
    int current_asked = 0;

    std::optional<bool> on_current(HWND window) override
    {
        if (!desktop_of.contains(window))
            return std::nullopt;
        return desktop_of.value(window) == 0;
    }

    std::optional<GUID> current() override
    {
        ++current_asked;
        if (!tells_current)
            return std::nullopt;
        return id(0);
    }

    bool move(HWND window, const GUID &desktop) override
    {
        moves.append({window, int(desktop.Data1)});
        desktop_of[window] = int(desktop.Data1);
        return true;
    }

    static GUID id(int desktop) { return GUID{DWORD(desktop), 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }
};

HWND window(int i)
{
    return reinterpret_cast<HWND>(quintptr(0x1000 + i));
}

} // namespace

class TestWindowsRest : public QObject
{
    Q_OBJECT

private slots:
    void swallows_keys_that_leave_the_rest_data();
    void swallows_keys_that_leave_the_rest();
    void gathers_windows_on_the_current_desktop_data();
    void gathers_windows_on_the_current_desktop();
    void missing_virtual_desktops_move_nothing();
};

void TestWindowsRest::swallows_keys_that_leave_the_rest_data()
{
    QTest::addColumn<windows_rest::KeyStroke>("stroke");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<bool>("swallowed");

    auto key = [](DWORD vk, bool alt = false, bool ctrl = false, bool win = false) {
        return windows_rest::KeyStroke{vk, alt, ctrl, win};
    };
    // Into the rest, or the program's own popups (the tray menu).
    QTest::newRow("a letter, into the rest") << key('A') << true << false;
    QTest::newRow("Return in the tray menu") << key(VK_RETURN) << true << false;
    QTest::newRow("Alt alone") << key(VK_MENU, true) << true << false;
    QTest::newRow("Tab alone") << key(VK_TAB) << true << false;
    QTest::newRow("Escape alone") << key(VK_ESCAPE) << true << false;
    QTest::newRow("Ctrl+C") << key('C', false, true) << true << false;
    QTest::newRow("Alt+F4, which the rest refuses") << key(VK_F4, true) << true << false;
    // Into a program that took the foreground.
    QTest::newRow("a letter, into another program") << key('A') << false << true;
    QTest::newRow("Return, into another program") << key(VK_RETURN) << false << true;
    // Away from the rest, whoever has the foreground.
    QTest::newRow("Alt+Tab") << key(VK_TAB, true) << true << true;
    QTest::newRow("Alt+Esc") << key(VK_ESCAPE, true) << true << true;
    QTest::newRow("Ctrl+Esc") << key(VK_ESCAPE, false, true) << true << true;
    QTest::newRow("Ctrl+Shift+Esc") << key(VK_ESCAPE, false, true) << true << true;
    QTest::newRow("left Windows key") << key(VK_LWIN) << true << true;
    QTest::newRow("right Windows key") << key(VK_RWIN) << true << true;
    QTest::newRow("Win+D") << key('D', false, false, true) << true << true;
    QTest::newRow("Win+Tab") << key(VK_TAB, false, false, true) << true << true;
    QTest::newRow("Ctrl+Win+Right") << key(VK_RIGHT, false, true, true) << true << true;
}

void TestWindowsRest::swallows_keys_that_leave_the_rest()
{
    QFETCH(windows_rest::KeyStroke, stroke);
    QFETCH(bool, ours);
    QFETCH(bool, swallowed);
    QCOMPARE(windows_rest::swallows(stroke, ours), swallowed);
}

void TestWindowsRest::gathers_windows_on_the_current_desktop_data()
{
    // Each window's desktop (0 the current one, -1 cannot be told), whether the
    // current desktop's id can be had, and the windows moved to it.
    QTest::addColumn<QList<int>>("desktops");
    QTest::addColumn<bool>("tells_current");
    QTest::addColumn<QList<int>>("moved");

    QTest::newRow("all on the current desktop") << QList<int>{0, 0} << true << QList<int>{};
    QTest::newRow("the rest screen left behind") << QList<int>{1, 0} << true << QList<int>{0};
    QTest::newRow("every window left behind, on two desktops") << QList<int>{1, 2, 1} << true << QList<int>{0, 1, 2};
    QTest::newRow("a window that cannot be told") << QList<int>{-1, 1} << true << QList<int>{1};
    QTest::newRow("no id for the current desktop") << QList<int>{1, 1} << false << QList<int>{};
}

void TestWindowsRest::gathers_windows_on_the_current_desktop()
{
    QFETCH(QList<int>, desktops);
    QFETCH(bool, tells_current);
    QFETCH(QList<int>, moved);

    FakeDesktops fake;
    fake.tells_current = tells_current;
    QList<HWND> windows;
    for (int i = 0; i < desktops.size(); ++i) {
        windows << window(i);
        if (desktops.at(i) >= 0)
            fake.desktop_of[window(i)] = desktops.at(i);
    }

    QCOMPARE(gather_on_current_desktop(windows, fake), moved.size());
    QList<QPair<HWND, int>> expected;
    for (int i : moved)
        expected.append({window(i), 0});
    QCOMPARE(fake.moves, expected);
    // The current desktop is found once a call, and only when a window is elsewhere.
    QCOMPARE(fake.current_asked, (moved.isEmpty() && tells_current) ? 0 : 1);
}

// Wine has no virtual-desktop manager, as Windows before 10 has none; where
// there is one, it tells nothing of windows that do not exist.
void TestWindowsRest::missing_virtual_desktops_move_nothing()
{
    VirtualDesktops &system = VirtualDesktops::system();
    QVERIFY(!system.on_current(window(0)).has_value());
    QCOMPARE(gather_on_current_desktop({window(0), window(1)}, system), 0);
}

QTEST_MAIN(TestWindowsRest)
#include "tst_windows_rest.moc"
