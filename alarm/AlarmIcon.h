#pragma once
// VelAlarm's program icon, a bell.

#include <QIcon>

namespace vel {

QIcon AlarmIcon();

}  // namespace vel
