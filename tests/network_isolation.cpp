// Keeps every request of the test run on 127.0.0.1: before main starts (and so before any thread),
// the web service's address points at a closed local port, and every other address (the built-in
// update host) goes through a "proxy" at a closed local port, so that not even its name is looked
// up; only 127.0.0.1 itself is reached directly. This holds for the Apps the tests build and the
// programs they start. Tests that talk to a fake service give their client its address directly.
#include <cstdlib>
#include <initializer_list>

namespace {

// Runs once, at static initialisation.
bool isolate() {
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) unsetenv(name);
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) setenv(name, "http://127.0.0.1:1", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("ZUVO_API", "http://127.0.0.1:1/api", 1);
  return true;
}

[[maybe_unused]] const bool isolated = isolate();

}  // namespace
