// The settings window: its handlers, the work countdown, the picture choice and the settings file.
#pragma once

#include "common/program.h"

// Opens the settings window; its created handler puts the tool in the tray and starts the countdown.
void open_settings_window(Program& program);

// The work countdown.
void work_countdown_tick(Program& program);
void stop_work_countdown(Program& program);
void start_work_countdown(Program& program);

// The picture choice and its preview.
void on_picture_choice_changed(Program& program);
void show_picture_choice(Program& program);

// The settings file "配置.ini" in the program's folder.
void load_settings(Program& program);
void save_settings(Program& program);
