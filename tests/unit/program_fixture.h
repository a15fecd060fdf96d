// A fresh program on the headless runtime, in a temporary folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings_window.h"
#include "common/program.h"
#include "runtime/headless/headless_runtime.h"

// A test writes settings or calls start() first, then drives the program through rt and reads the
// results back through the helpers below.
class ProgramTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, not in the order written here: folder_ must stay
    // above rt, which takes its path, and rt above program, which is built on it.
    ProgramTest() : folder_(make_folder()), rt(folder_.string() + "/"), program(rt) {}
    ~ProgramTest() override {
        // With an error code, a failed removal doesn't throw out of the destructor; make_folder()
        // clears what is left on the next run.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The settings file, written in GBK from UTF-8 text.
    void write_settings(std::string_view utf8) {
        // value() throws when the text has no GBK form. The unnamed stream closes at the end of
        // the statement, so the file is complete before the program opens it.
        std::ofstream(settings_path(), std::ios::binary) << rt.utf8_to_gbk(utf8).value();
    }
    void write_settings_bytes(std::string_view bytes) {
        std::ofstream(settings_path(), std::ios::binary) << bytes;
    }
    std::string settings_bytes() const {
        std::ifstream in(settings_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string settings_text() { return rt.gbk_to_utf8(settings_bytes()).value_or("<not GBK>"); }
    std::filesystem::path settings_path() const { return folder_ / "配置.ini"; }

    // Starts the program with a work interval and rest length, as the settings file gives them.
    void start(std::string_view work_minutes = "60", std::string_view rest_minutes = "2",
               std::string_view picture = "0") {
        // Lengths are passed as text so that tests can give fractions or words that are no number.
        write_settings("[配置]\r\n背景序号=" + std::string(picture) +
                       "\r\n提醒时间=" + std::string(work_minutes) +
                       "\r\n休息时间=" + std::string(rest_minutes) + "\r\n开机运行=0\r\n");
        open_settings_window(program);
    }

    // Valid only while the settings window exists: after start() and before the program exits.
    rt::Window& settings() { return *program.settings_window; }
    // Looked up afresh on each call; null while no rest is open.
    rt::Window* rest() { return rt.find_window("休息窗口"); }
    std::string label() { return rt.text(settings(), "标签_剩余时间"); }
    void tick(int n = 1) { rt.advance(1000LL * n); }

    // Every state that stop or start sets, in one line so a failure shows them all.
    std::string enabled_states() {
        std::string s;
        for (const char* name : {"按钮_应用", "按钮_取消", "编辑框_提醒时间", "编辑框_休息时间"}) {
            // Each entry ends in a space, the last one too, so kRunning and kStopped must keep
            // that space and this order of names.
            s += std::string(name) + (rt.enabled(settings(), name) ? "=on " : "=off ");
        }
        return s;
    }
    static constexpr const char* kRunning =
        "按钮_应用=off 按钮_取消=on 编辑框_提醒时间=off 编辑框_休息时间=off ";
    static constexpr const char* kStopped =
        "按钮_应用=on 按钮_取消=off 编辑框_提醒时间=on 编辑框_休息时间=on ";

  private:
    static std::filesystem::path make_folder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised tests have a slash in their names, which would otherwise make nested
        // folders.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        auto folder = std::filesystem::temp_directory_path() / ("eye_rest_test_" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path folder_;

  protected:
    headless::HeadlessRuntime rt;
    Program program;
};
