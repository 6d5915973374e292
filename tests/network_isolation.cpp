// Keeps every request of the test run on 127.0.0.1: before main starts (and so before any thread),
// the proxy variables are cleared and the web service's address points at a closed local port,
// for the Apps the tests build and the programs they start. Tests that talk to a fake service
// give their client its address directly.
#include <cstdlib>
#include <initializer_list>

namespace {

// Runs once, at static initialisation.
bool isolate() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    unsetenv(name);
  setenv("ZUVO_API", "http://127.0.0.1:1/api", 1);
  return true;
}

[[maybe_unused]] const bool isolated = isolate();

}  // namespace
