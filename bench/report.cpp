// Reads the measurements and prints one table with the ratios that the figures ask for.

#include <QFile>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// Turns tab-separated measurement files into printed tables and a pass or fail result. Each usable
// line becomes a row in one list, kept in reading order, and everything after that works from this
// list: the main table, the paired comparisons and the checks against limits. Figures are looked
// up by screen, measure and subject and reduced to their median; one that is absent becomes NaN,
// which travels through the ratios and ends as an unmet check. The count of unmet checks decides
// the return value.
struct Row
{
    QString screen, measure, subject;
    QList<double> values;
};

// Takes its own copy, so sorting leaves the caller's values in measured order. An even count
// averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    // Must come before the indexing below: a size of 0 counts as even and would ask for element
    // -1.
    if (v.isEmpty())
        return qQNaN();
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

} // namespace

int report(const QStringList &files)
{
    QList<Row> rows;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            // Three keys and at least one value. This also drops the empty piece that split()
            // leaves after a final newline, and it guarantees that no row has an empty list of
            // values.
            if (f.size() < 4)
                continue;
            Row row{QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), {}};
            for (int i = 3; i < f.size(); ++i)
                row.values << f[i].toDouble();
            rows << row;
        }
    }

    int screen_width = 10;
    for (const Row &r : rows)
        screen_width = std::max(screen_width, int(r.screen.size()));
    // The 22 columns of "min-max" match the row format below: 10 for the minimum, 3 for " - " and
    // 9 for the maximum.
    std::printf("%-*s %-34s %-10s %10s %22s %4s\n", screen_width, "screen", "measure", "subject", "median", "min-max",
                "n");
    for (const Row &r : rows) {
        // Both iterators can be dereferenced because the reader admits no row without values.
        const auto [lo, hi] = std::minmax_element(r.values.begin(), r.values.end());
        std::printf("%-*s %-34s %-10s %10.3f %10.3f - %-9.3f %4lld\n", screen_width, qPrintable(r.screen),
                    qPrintable(r.measure), qPrintable(r.subject), median(r.values), *lo, *hi, qint64(r.values.size()));
    }

    // An empty screen matches any, so the first row read with that measure and subject wins, and
    // the order of the files matters. The same holds for duplicates: later ones are printed in the
    // table but not used here.
    auto value = [&rows](const QString &screen, const QString &measure, const QString &subject) {
        for (const Row &r : rows)
            if ((screen.isEmpty() || r.screen == screen) && r.measure == measure && r.subject == subject)
                return median(r.values);
        return qQNaN();
    };
    QStringList screens;
    for (const Row &r : rows)
        if (!screens.contains(r.screen))
            screens << r.screen;

    // Two measurements side by side, row by row: the Windows build under Wine
    // ("wine-" before the screen) next to the Linux one, two monitors ("2x")
    // next to one.
    auto side_by_side = [&rows, &value, screen_width](const QString &prefix, const char *left, const char *right) {
        bool header = false;
        for (const Row &r : rows) {
            if (!r.screen.startsWith(prefix))
                continue;
            // The prefixed row is "mine"; cutting the prefix off names its counterpart, so
            // "wine-a" is set against "a". Without a counterpart, the right-hand figure and the
            // ratio are NaN.
            const double mine = median(r.values), theirs = value(r.screen.mid(prefix.size()), r.measure, r.subject);
            // Printed with the first matching row, so a run without such screens shows no empty
            // table.
            if (!header) {
                std::printf("\n%-*s %-34s %-10s %10s %10s %8s\n", screen_width, "screen", "measure", "subject", left,
                            right, "ratio");
                header = true;
            }
            std::printf("%-*s %-34s %-10s %10.3f %10.3f %8.3f\n", screen_width, qPrintable(r.screen),
                        qPrintable(r.measure), qPrintable(r.subject), theirs, mine, mine / theirs);
        }
    };
    side_by_side(QStringLiteral("wine-"), "Linux", "Windows");
    side_by_side(QStringLiteral("2x"), "1 monitor", "2 monitors");

    int unmet = 0;
    // A NaN figure or limit compares false, so a missing measurement counts as not met rather than
    // passing unnoticed.
    auto check = [&unmet](const QString &what, double figure, double limit) {
        const bool met = figure <= limit;
        unmet += !met;
        std::printf("%-64s %8.3f  (at most %.2f)  %s\n", qPrintable(what), figure, limit, met ? "met" : "NOT MET");
    };
    std::printf("\n");
    const double wakeups = value({}, QStringLiteral("idle minimised wakeups/s"), QStringLiteral("tolumar"));
    check(QStringLiteral("wakeups/s, Working, minimised"), wakeups, 0.1);
    // The limit here is itself measured, the floor's own median, unlike the fixed limits of the
    // other checks.
    check(QStringLiteral("wakeups/s, Working, minimised, over the floor's"), wakeups,
          value({}, QStringLiteral("idle minimised wakeups/s"), QStringLiteral("floor")));
    check(QStringLiteral("RSS, Working, minimised, ratio to the floor"),
          value({}, QStringLiteral("idle minimised RSS MiB"), QStringLiteral("tolumar"))
              / value({}, QStringLiteral("idle minimised RSS MiB"), QStringLiteral("floor")),
          1.10);
    check(QStringLiteral("start-up, ratio to the floor"),
          value({}, QStringLiteral("start-up ms"), QStringLiteral("tolumar"))
              / value({}, QStringLiteral("start-up ms"), QStringLiteral("floor")),
          1.2);
    for (const QString &screen : screens) {
        if (screen.startsWith(QLatin1String("wine-"))) {
            // 5 is the length of "wine-"; a longer or shorter prefix needs this number changed
            // too.
            const QString linux_screen = screen.mid(5);
            check(QStringLiteral("rest start, 24 MP JPEG, Windows over Linux (%1)").arg(linux_screen),
                  value(screen, QStringLiteral("rest start ms, 6000x4000 JPEG"), QStringLiteral("tolumar"))
                      / value(linux_screen, QStringLiteral("rest start ms, 6000x4000 JPEG"), QStringLiteral("tolumar")),
                  1.3);
            check(QStringLiteral("decode, 24 MP JPEG as for the rest, Windows over Linux"),
                  value(screen, QStringLiteral("decode ms, 6000x4000 JPEG, scaled"), QStringLiteral("tolumar"))
                      / value(linux_screen, QStringLiteral("decode ms, 6000x4000 JPEG, scaled"),
                              QStringLiteral("tolumar")),
                  1.3);
        }
        // Runs for the "wine-" and "2x" screens as well, each against the reference measured on
        // that same screen. With medians of 50 and 100 the ratio is 0.5, within 0.6.
        check(QStringLiteral("rest start, 24 MP JPEG, ratio to the reference (%1)").arg(screen),
              value(screen, QStringLiteral("rest start ms, 6000x4000 JPEG"), QStringLiteral("tolumar"))
                  / value(screen, QStringLiteral("rest start ms, 6000x4000 JPEG"), QStringLiteral("reference")),
              0.6);
        check(QStringLiteral("rest start, no picture, ratio to a bare window (%1)").arg(screen),
              value(screen, QStringLiteral("rest start ms, no picture"), QStringLiteral("tolumar"))
                  / value(screen, QStringLiteral("rest start ms, no picture"), QStringLiteral("bare")),
              1.2);
        check(QStringLiteral("peak RSS rise, 24 MP JPEG, ratio to the reference (%1)").arg(screen),
              value(screen, QStringLiteral("peak RSS rise MiB, 6000x4000 JPEG"), QStringLiteral("tolumar"))
                  / value(screen, QStringLiteral("peak RSS rise MiB, 6000x4000 JPEG"), QStringLiteral("reference")),
              0.3);
    }
    return unmet ? 1 : 0;
}
