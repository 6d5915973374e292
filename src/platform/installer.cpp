#include "platform/installer.h"

namespace platform {

bool start_installer(const std::vector<std::string>& /*argv*/) {
  // A Windows Installer package needs msiexec, which only Windows has.
  return false;
}

}  // namespace platform
