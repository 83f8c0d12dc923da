/*
 * Builds the countdown text the tests expect: 5 gives "休息倒计时 5 秒".
 */
#include "expected.h"

namespace expected {

QString countdown(int left_sec)
{
    return QStringLiteral("休息倒计时 %1 秒").arg(left_sec);
}

} // namespace expected
