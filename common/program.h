// The program-wide values, in one object owned by the program so that each test can run a fresh program.
#pragma once

#include <cstdint>
#include <string>

namespace rt {
class Runtime;
class Window;
}  // namespace rt

struct Program {
    explicit Program(rt::Runtime& runtime) : rt(runtime) {}

    rt::Runtime& rt;
    rt::Window* settings_window = nullptr;  // exists for the whole run
    rt::Window* rest_window = nullptr;      // only while a rest is on screen

    std::int32_t picture_index = 0;  // the built-in picture of the next rest
    std::int32_t work_seconds_left = 0;
    std::int32_t rest_seconds_left = 0;
    bool exit_requested = false;
    std::string settings_file_path;  // program folder + "配置.ini"
    // "开机运行" as loaded; the start-with-Windows option isn't built, so it is only carried back unchanged.
    std::string start_with_system = "0";
};
