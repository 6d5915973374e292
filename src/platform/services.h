// The services of normal play, built in this one place for the windowed program and the embedding
// library: the sound on SDL's default output, the web service over libcurl with the match
// transport on it, the update host with the installer launcher, the page opener, and the process
// environment (read anew wherever a variable counts).
#pragma once
#include "app/services.h"

namespace platform {

// Everything the App of normal play reaches outside.
AppServices production_services();

}  // namespace platform
