/*
 * Builds the program icon from a Qt resource path on each call.
 */
#include "AlarmIcon.h"

namespace vel {

QIcon AlarmIcon() { return QIcon(QStringLiteral(":/VelAlarm.png")); }

}  // namespace vel
