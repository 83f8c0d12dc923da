// Pictures that go wrong, each picked through the dialog and then used by a real
// rest on a real X server with a window manager.

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_window.h"
#include "expected.h"
#include "images.h"
#include "offscreen.h"
#include "x11.h"

using test_support::fire;
using test_support::rest_screens;

namespace {

// Bitwise CRC-32 in the reflected form that PNG chunks carry: the register starts as all ones and
// is inverted at the end. Both steps are part of the checksum, so leaving either out gives a value
// that decoders reject.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign and flip the upper 24 bits too.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length field counts the body alone, while the checksum covers type and body. An empty body,
// as IEND has, still makes 12 bytes: 4 of length, 4 of type and 4 of checksum.
QByteArray png_chunk(const char *type, const QByteArray &body)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), length.data());
    const QByteArray typed = QByteArray(type) + body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(typed), crc.data());
    return length + typed + crc;
}

// A valid PNG header that claims 30000 x 30000 pixels, with a few KB of data.
QByteArray decompression_bomb()
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(30000, header.data());
    qToBigEndian<quint32>(30000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    // qCompress puts a 4-byte length before the zlib stream; IDAT holds the bare stream, so those
    // bytes are cut off.
    const QByteArray zeros = qCompress(QByteArray(4 * 1024 * 1024, '\0'), 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", zeros)
        + png_chunk("IEND", {});
}

} // namespace

class TestBadPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rest_goes_on_data();
    void rest_goes_on();

private:
    QTemporaryDir dir;
    QStringList report;
};

void TestBadPictures::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestBadPictures::cleanupTestCase()
{
    qInfo("rest start per case:\n%s", qPrintable(report.join(QLatin1Char('\n'))));
}

// The row's tag also names the directory its file lies in, so the two rows that use x.jpg do not
// collide. The last column tells whether the rest is expected to have a background picture; half a
// JPEG still counts as one.
void TestBadPictures::rest_goes_on_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<bool>("loads");
    QTest::newRow("deleted after it was picked") << "deleted"
                                                 << "gone.png" << false;
    QTest::newRow("zero-byte .jpg") << "empty"
                                    << "empty.jpg" << false;
    QTest::newRow("truncated JPEG") << "truncated"
                                    << "cut.jpg" << true;
    QTest::newRow("PNG named .jpg") << "png"
                                    << "png-inside.jpg" << true;
    QTest::newRow("text named .png") << "text"
                                     << "notes.png" << false;
    QTest::newRow("directory named x.jpg") << "directory"
                                           << "x.jpg" << false;
    QTest::newRow("named pipe named x.jpg") << "fifo"
                                            << "x.jpg" << false;
    QTest::newRow("PNG claiming 30000 x 30000") << "bomb"
                                                << "bomb.png" << false;
    QTest::newRow("2 GB sparse .bmp") << "sparse"
                                      << "huge.bmp" << false;
    QTest::newRow("spaces and Chinese in the path") << "png"
                                                    << "我的 照片/休息 背景.png" << true;
}

void TestBadPictures::rest_goes_on()
{
    QFETCH(QString, kind);
    QFETCH(QString, file_name);
    QFETCH(bool, loads);
    const QString path = dir.filePath(QString::fromUtf8(QTest::currentDataTag()) + QLatin1Char('/') + file_name);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray native = QFile::encodeName(path);

    // Whatever it becomes, it is a regular file when the user picks it.
    const QImage picture = test_support::two_halves(QSize(1600, 1200), Qt::green, Qt::blue);
    // The format is given outright, so the suffix decides nothing: png-inside.jpg holds PNG data,
    // and notes.png starts out as a JPEG.
    if (kind == QLatin1String("png") || kind == QLatin1String("deleted"))
        QVERIFY(picture.save(path, "PNG"));
    else
        QVERIFY(picture.save(path, "JPEG"));

    MainSettingWindow window;
    window.show();
    // Set up before the click, since the label is compared as soon as click() returns.
    test_support::answer_file_dialog(path);
    window.findChild<QPushButton *>(QStringLiteral("btn_pick"))->click();
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbl_img"))->text(), path);

    QFile file(path);
    if (kind == QLatin1String("deleted")) {
        QVERIFY(file.remove());
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(file.resize(0));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is not a picture\n");
        file.close();
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(file.remove());
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(file.remove());
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("bomb")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(decompression_bomb());
        // Keeps the case honest: under 64 KB on disk against a claim of 30000 x 30000 x 3 bytes,
        // about 2.7 GB of pixels.
        QVERIFY(file.size() < 64 * 1024);
        file.close();
    } else if (kind == QLatin1String("sparse")) {
        // Emptied first, so that no JPEG header is left and the file reads as zeros throughout.
        // The qint64 keeps the size, 2147483648, from overflowing an int.
        QVERIFY(file.resize(0));
        QVERIFY(file.resize(qint64(2) * 1024 * 1024 * 1024));
    }

    // Should the rest screen block on the pipe, a writer that comes and goes
    // sets it free: the case then fails on its time instead of hanging the suite.
    std::atomic<bool> shown{false};
    // A thread of its own, because a blocked open would hold up the GUI thread and its timers. It
    // waits at most about 5 seconds, 50 naps of 100 ms.
    std::thread watchdog([&] {
        for (int i = 0; i < 50 && !shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!shown && kind == QLatin1String("fifo")) {
            // Without O_NONBLOCK this open would itself wait for a reader; with it, it fails at
            // once when nobody has the pipe open.
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });

    window.start_timer();
    QElapsedTimer clock;
    clock.start();
    fire(window.findChild<QTimer *>(QStringLiteral("work_timer")));
    // The size is checked first, so first() is not called on an empty list.
    const bool exposed = rest_screens().size() == 1 && QTest::qWaitForWindowExposed(rest_screens().first());
    // Read before the join, which may last out one more nap of the watchdog.
    const qint64 start_ms = clock.elapsed();
    shown = true;
    // Joined before the next check: a failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the whole program.
    watchdog.join();
    report << QStringLiteral("  %1: %2 ms").arg(QString::fromUtf8(QTest::currentDataTag())).arg(start_ms);
    QVERIFY(exposed);
    QVERIFY2(start_ms < 1000, qPrintable(QStringLiteral("the rest screen took %1 ms").arg(start_ms)));

    RestScreen *rest = rest_screens().first();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(x11::geometry(rest->winId()), screen, 5000);
    QCOMPARE(!rest->findChild<QLabel *>(QStringLiteral("bg_label"))->pixmap().isNull(), loads);

    // The real one-second countdown runs, then the rest goes its way.
    auto *count = rest->findChild<QLabel *>(QStringLiteral("count_label"));
    // A busy machine may show 8 or less by the time it is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(count->text() != expected::countdown(10), 5000);
    // Ticks by hand instead of waiting out the remaining seconds; the loop relies on tick() hiding
    // the rest in the end.
    while (rest->isVisible())
        rest->tick();
    // Read before the timer below fires, after which no rest screen is expected to be left.
    QCOMPARE(count->text(), expected::countdown(0));
    fire(window.findChild<QTimer *>(QStringLiteral("wait_rest_over_timer")));
    QCOMPARE(rest_screens().size(), 0);
    QVERIFY(window.findChild<QTimer *>(QStringLiteral("work_timer"))->isActive());
}

QTEST_MAIN(TestBadPictures)
#include "tst_bad_pictures.moc"
