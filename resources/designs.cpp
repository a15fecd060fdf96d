#include "resources/designs.h"

// The designs are tables: one control a row reads better than the formatter's one field a line.
// clang-format off
namespace designs {

using rt::ControlDesign;
using rt::ControlKind;

const rt::WindowDesign& settings_window() {
    // A compact dialog: the two minute fields with their captions, the time left, the picture choice
    // with its preview, and the three buttons. Creation order is the Tab order.
    static const rt::WindowDesign design{
        .name = "设置窗口",
        .title = "雀禾保护视力 0.1",
        .x = 0, .y = 0, .width = 236, .height = 346,
        .controls = {
            {.kind = ControlKind::Label, .name = "标签1", .x = 12, .y = 12, .width = 108, .height = 23,
             .text = "工作时长（分钟）"},
            {.kind = ControlKind::Edit, .name = "编辑框_提醒时间", .x = 124, .y = 12, .width = 100,
             .height = 23, .text = "60"},
            {.kind = ControlKind::Label, .name = "标签2", .x = 12, .y = 41, .width = 108, .height = 23,
             .text = "休息时长（分钟）"},
            {.kind = ControlKind::Edit, .name = "编辑框_休息时间", .x = 124, .y = 41, .width = 100,
             .height = 23, .text = "2"},
            {.kind = ControlKind::Label, .name = "标签3", .x = 12, .y = 73, .width = 108, .height = 20,
             .text = "距下次休息"},
            {.kind = ControlKind::Label, .name = "标签_剩余时间", .x = 124, .y = 73, .width = 100,
             .height = 20, .text = "00:00:00"},
            {.kind = ControlKind::GroupBox, .name = "分组框2", .x = 12, .y = 98, .width = 212, .height = 198,
             .text = "全屏锁定时使用的背景"},
            {.kind = ControlKind::ComboBox, .name = "组合框_图片", .x = 26, .y = 122, .width = 184,
             .height = 200, .items = {"图片01", "图片02", "图片03", "图片04", "图片05", "图片06", "图片07",
                                      "图片08", "图片09", "图片10"}},
            {.kind = ControlKind::PictureBox, .name = "图片框1", .x = 26, .y = 156, .width = 184,
             .height = 128},
            {.kind = ControlKind::Button, .name = "按钮_应用", .x = 12, .y = 308, .width = 66, .height = 26,
             .text = "应用"},
            {.kind = ControlKind::Button, .name = "按钮_取消", .x = 85, .y = 308, .width = 66, .height = 26,
             .text = "取消", .disabled = true},
            {.kind = ControlKind::Button, .name = "按钮_退出", .x = 158, .y = 308, .width = 66, .height = 26,
             .text = "退出"},
            {.kind = ControlKind::Timer, .name = "时钟1"},
        }};
    return design;
}

const rt::WindowDesign& rest_window() {
    // Opens over the whole monitor, above other windows, without a taskbar button or input; 380 x 250 at
    // 50, 50 is only its place when not maximised.
    static const rt::WindowDesign design{
        .name = "休息窗口",
        .title = "",
        .x = 50, .y = 50, .width = 380, .height = 250,
        .border = false,
        .starts_maximized = true,
        .covers_monitor = true,
        .topmost = true,
        .taskbar_button = false,
        .takes_input = false,
        .controls = {
            {.kind = ControlKind::Label, .name = "标签1", .x = 0, .y = 0, .width = 51, .height = 24,
             .text = "00:00:00", .align = rt::TextAlign::Center, .custom_colors = true,
             .text_color = {216, 216, 0}, .back_color = {0, 0, 0}},
            {.kind = ControlKind::Timer, .name = "时钟1"},
        }};
    return design;
}

const rt::MenuDesign& tray_menu() {
    static const rt::MenuDesign menu{.name = "右键",
                                     .items = {{.name = "显示", .text = "显示", .is_default = true},
                                               {.name = "退出", .text = "退出"}}};
    return menu;
}

}  // namespace designs
// clang-format on
