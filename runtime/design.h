// Window designs: what a window and its controls look like when the runtime builds them. Coordinates are
// in pixels at 96 DPI; the backend scales them by the window's DPI.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rt {

enum class ControlKind { Label, Edit, Button, ComboBox, PictureBox, GroupBox, Timer };

enum class TextAlign { Left, Center, Right };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct ControlDesign {
    ControlKind kind = ControlKind::Label;
    std::string_view name;  // e.g. "按钮_应用"; unique within its window
    int x = 0, y = 0, width = 0, height = 0;
    std::string_view text;  // caption or content; a combo box's items are in `items`
    bool disabled = false;
    bool visible = true;
    std::vector<std::string_view> items;  // combo box: the drop-down list, in order
    int selection = -1;                   // combo box: the item selected at creation, -1 none
    int interval_ms = 0;                  // timer: 0 is stopped
    TextAlign align = TextAlign::Left;
    bool custom_colors = false;  // label: use text_color on back_color instead of the window's look
    Color text_color;
    Color back_color;
};

struct WindowDesign {
    std::string_view name;  // for tests and diagnostics
    std::string_view title;
    int x = 0, y = 0, width = 0, height = 0;  // client area when it has a border
    bool border = true;                       // title bar, system menu, minimise box, frame
    bool starts_maximized = false;
    bool covers_monitor = false;  // sized to the whole monitor (taskbar included) when shown
    bool topmost = false;
    bool taskbar_button = true;
    bool takes_input =
        true;  // false: no key or mouse input reaches it (the system's close command still does)
    std::vector<ControlDesign> controls;
};

struct MenuItemDesign {
    std::string_view name;  // handler key, e.g. "退出"
    std::string_view text;
    bool is_default = false;
};

struct MenuDesign {
    std::string_view name;  // e.g. "右键"
    std::vector<MenuItemDesign> items;
};

}  // namespace rt
