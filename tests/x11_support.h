#ifndef TOLUMAR_X11_SUPPORT_H
#define TOLUMAR_X11_SUPPORT_H

// Asks the X server and its window manager, through the standard X tools, what
// they make of our windows; the tests judge by that, not by what Qt believes.

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace x11 {

inline QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not finish", qPrintable(program));
    }
    return process.readAllStandardOutput();
}

inline QString hex(WId id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// The value of a window property, as xprop prints it after the '=' or ':'.
inline QString property(WId id, const char *name)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xprop"),
                                              {QStringLiteral("-id"), hex(id), QLatin1String(name)}));
    const int at = out.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return at < 0 ? QString() : out.mid(at + 1).trimmed();
}

inline QString root_property(const char *name)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xprop"),
                                              {QStringLiteral("-root"), QLatin1String(name)}));
    const int at = out.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return at < 0 ? QString() : out.mid(at + 1).trimmed();
}

// Where the window really is on the screen, frame excluded.
inline QRect geometry(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    auto field = [&out](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                 field("Width"), field("Height"));
}

inline bool is_iconic(WId id)
{
    return property(id, "WM_STATE").contains(QStringLiteral("Iconic"));
}

inline bool is_viewable(WId id)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)}));
    return out.contains(QStringLiteral("IsViewable"));
}

// The managed windows from bottom to top, as the window manager stacks them.
inline QList<WId> stacking()
{
    QList<WId> ids;
    const QString list = root_property("_NET_CLIENT_LIST_STACKING");
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).globalMatch(list))
        ids << m.captured(1).toULongLong(nullptr, 16);
    return ids;
}

// Left, right, top, bottom border the window manager drew around the window.
inline QList<int> frame_extents(WId id)
{
    QList<int> extents;
    for (const QString &word : property(id, "_NET_FRAME_EXTENTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        extents << word.trimmed().toInt();
    return extents;
}

inline QImage screenshot()
{
    return QImage::fromData(run(QStringLiteral("import"),
                                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
                            "PNG");
}

inline void click(QPoint where, int button = 1)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                    QString::number(where.x()), QString::number(where.y()),
                                    QStringLiteral("click"), QString::number(button)});
}

// The visible top-level windows of a process with the given title.
inline QList<WId> windows_of(qint64 pid, const QString &title)
{
    QList<WId> ids;
    const QString out = QString::fromUtf8(run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(pid), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')}));
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.toULongLong();
    return ids;
}

// The centre of the title bar's close button, the right-most one in openbox's
// default layout, found from the frame the window manager reports.
inline QPoint close_button(WId id)
{
    const QRect client = geometry(id);
    const QList<int> frame = frame_extents(id);
    if (frame.size() != 4)
        return {};
    const int border = frame.at(0);
    const int title_height = frame.at(2) - border;
    return QPoint(client.right() + frame.at(1) - title_height / 2 - 1,
                  client.top() - frame.at(2) + border + title_height / 2);
}

} // namespace x11

#endif
