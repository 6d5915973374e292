// Starting the downloaded installer: the program and its arguments, as a process of its own that
// the program neither waits for nor keeps a handle of.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the installer's command line (the program's name first); false when it cannot start.
// The installers offered are Windows Installer packages: where there is no Windows Installer,
// as on Linux, nothing can start them and the answer is always false.
bool start_installer(const std::vector<std::string>& argv);

}  // namespace platform
