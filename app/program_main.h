// The program: opens the settings window and runs until it ends. The backend's entry point calls it.
#pragma once

namespace rt {
class Runtime;
}

int program_main(rt::Runtime& runtime);
