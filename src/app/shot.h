// The screenshot mode: chosen screens under all nine seasons, written as PNG files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

// The scale of the images from ZUVO_SHOT_SCALE's text (absent, not a 32-bit decimal number: 3;
// below 1: 1).
std::int32_t shot_scale(const char* text);

// The largest scale whose image still fits one PNG data chunk (2^31 - 1 bytes).
std::int32_t max_shot_scale();

// Why a screen name cannot be used in a file name (it holds a path separator), if it cannot.
std::optional<std::string> bad_screen_name(const std::string& name);

// Runs the whole mode with the arguments after "--shot"; an error text when it has to stop.
std::optional<std::string> run_screenshots(const std::vector<std::string>& args, const std::filesystem::path& data_folder,
                                           AppServices services);
