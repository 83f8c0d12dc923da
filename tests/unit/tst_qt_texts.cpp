// Qt's own texts in the program's windows are Simplified Chinese, whatever the
// locale (the test runs under LC_ALL=C), as on a desktop without a platform
// theme, where Qt draws its own file dialog.

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "qt_translation.h"
#include "settings_window.h"
#include "offscreen.h"

namespace {

// A text with a word of Latin letters: left in English.
bool is_english(const QString &text)
{
    // Two Latin letters in a row are needed, so a single letter in a Chinese text does not count
    // as English.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    return word.match(text).hasMatch();
}

// Takes out the ampersand, the letter after it and any parentheses around them: 打开(&O) becomes 打开.
// An untranslated &Open becomes pen, which is_english() still matches.
QString visible_text(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\(?&.\\)?"))).trimmed();
}

} // namespace

class TestQtTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void file_dialog_is_chinese();
    void spin_box_menu_is_chinese();
};

void TestQtTexts::initTestCase()
{
    install_qt_translation(*QCoreApplication::instance());
}

void TestQtTexts::file_dialog_is_chinese()
{
    MainSettingWindow window;
    window.show();
    QStringList texts, english;
    // Set up before the click, because the checks below read texts as soon as click() returns.
    test_support::answer_file_dialog(QString(), [&](QFileDialog *dialog) {
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisibleTo(dialog) && !label->text().isEmpty())
                texts << label->text();
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(dialog))
                continue;
            // Text and tool tip are both collected, since a button with only an icon has its words
            // in the tool tip.
            if (!button->text().isEmpty())
                texts << button->text();
            if (!button->toolTip().isEmpty())
                texts << button->toolTip();
        }
    });
    window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();

    // These exact texts also prove that the dialog was read: the search for English below would
    // pass on an empty list.
    for (const char *expected :
         {"查找范围：", "文件名称(&N)：", "文件类型：", "打开(&O)", "取消", "新建文件夹", "详情视图"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(texts.join(QStringLiteral(" | "))));
    for (const QString &text : texts)
        if (is_english(visible_text(text)))
            english << text;
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
}

void TestQtTexts::spin_box_menu_is_chinese()
{
    MainSettingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *spin = window.findChild<QSpinBox *>(QStringLiteral("spin_interval"));
    QStringList texts;
    // Queued before the event is sent: the spin box runs its context menu in a loop of its own, so
    // sendEvent() returns only after this callback has closed the menu.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Without a menu texts stays empty and the comparison at the end fails.
        if (!menu)
            return;
        // Separators have no text, and what follows the tab is the shortcut, so only the label is
        // kept.
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, spin->rect().center(), spin->mapToGlobal(spin->rect().center()));
    QApplication::sendEvent(spin, &event);
    QCOMPARE(texts,
             (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("剪切(&T)"),
                          QStringLiteral("复制(&C)"), QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                          QStringLiteral("全选(&S)"), QStringLiteral("升高(&S)"), QStringLiteral("降低(&D)")}));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
