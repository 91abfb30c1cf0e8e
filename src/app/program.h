#pragma once

namespace owl {

// Start-up: one copy per user and program folder, the default files, the main window, the loop.
class Program {
public:
    static int run(int argc, char** argv);
};

} // namespace owl
