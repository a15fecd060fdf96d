// The window designs and the tray menu.
#pragma once

#include "runtime/design.h"

namespace designs {

const rt::WindowDesign& settings_window();
const rt::WindowDesign& rest_window();
const rt::MenuDesign& tray_menu();

}  // namespace designs
