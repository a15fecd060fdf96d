// The rest window: covers the screen with the chosen picture and counts the rest down.
#pragma once

#include "common/program.h"

// Opens the rest window, owned by the settings window; may return only once the rest is over.
void open_rest_window(Program& program);

void on_rest_window_created(Program& program, rt::Window& rest_window);
void rest_countdown_tick(Program& program, rt::Window& rest_window);
void on_rest_window_destroyed(Program& program);
