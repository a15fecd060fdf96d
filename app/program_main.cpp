/*
 * Keeps the program's state on this stack frame for as long as the message loop runs.
 */
#include "app/program_main.h"

#include "app/settings_window.h"
#include "common/program.h"
#include "runtime/runtime.h"

int program_main(rt::Runtime& runtime) {
    Program program(runtime);
    open_settings_window(program);
    return runtime.run_message_loop();
}
