// The per-user folders the program keeps its files in, and the creation of the data folder.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// The user's roaming application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> roaming_app_data();
// The user's local application-data folder: $XDG_STATE_HOME, else $HOME/.local/state.
std::optional<std::filesystem::path> local_app_data();

// The data folder: $ZUVO_DATA when set (even empty: the current directory), else
// <roaming>/morvanex/Zuvo/data. An error text when the application-data folders are unknown.
std::variant<std::filesystem::path, std::string> data_folder();

// Creates the folder and its missing parents, owner-only; an existing folder is fine. The empty
// path is the current directory. Returns the error's description on failure.
std::optional<std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace platform
