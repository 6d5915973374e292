// Opening a web page in the user's browser: the system's page opener (xdg-open) is started with
// an argument vector, never through a shell, and reaped in the background so that no zombie
// stays behind. Nothing waits for the page to open, and a failure to start shows nothing.
#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// True for an address the page opener may be given: "https://" followed by printable ASCII
// without spaces (so it can never read as an option or a second argument).
bool is_openable_url(std::string_view address);

// Starts argv[0] (searched on PATH) with those arguments, standard streams on /dev/null, and
// reaps it on a detached thread once it ends. Returns the child's id, or -1 when it could not
// be started (an empty vector included).
pid_t spawn_detached(const std::vector<std::string>& argv);

// Opens the address with xdg-open; false when the address is refused or the opener did not start.
bool open_url(std::string_view address);
