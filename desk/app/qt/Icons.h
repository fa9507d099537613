#pragma once
// The icons shipped with VelDesk (resources under :/icons), so the program
// looks the same whatever desktop theme is installed.

#include <QIcon>

namespace vel {

// The program icon of the windows and the About box.
QIcon ProgramIcon();
// A toolbar button's icon by name ("cut", "print", ...), in every size drawn.
QIcon ToolBarIcon(const char* name);

}  // namespace vel
