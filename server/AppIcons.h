// The pictures of the program: its own icon and those of the toolbar's commands, drawn as SVG and built
// into the program.
#pragma once

#include <QIcon>

namespace AppIcons {

// The icon of the application, its windows and its About box.
QIcon Application();
// A toolbar picture by its file name without ".svg": "zoom-in", "zoom-out", "options", "turn-over",
// "help".
QIcon Command(const char* name);

}  // namespace AppIcons
