/*
 * Resolves the folders the programs use. The executable's own folder comes from /proc/self/exe.
 * The XDG config and state folders come from their variables, with home-based fallbacks.
 * PortableOr chooses between the two layouts: it prefers the executable's folder when the user can
 * write to it, and otherwise creates the given fallback and returns it.
 */
#include "common/app_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quillmark {

namespace {
std::string XdgFolder(const char *variable, const char *fallbackUnderHome) {
  const char *value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and are ignored.
  if (value && value[0] == '/')
    return std::string(value) + "/quillmark";
  const char *home = std::getenv("HOME");
  // With HOME unset or empty the folder lands under /tmp, so UserConfigFolder gives
  // "/tmp/.config/quillmark".
  return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome + "/quillmark";
}
} // namespace

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the current working directory stands in; if that fails too, the
  // result is the empty string of a default path.
  if (ec)
    return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

bool IsWritableFolder(const std::string &folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string PortableOr(const std::string &fallback) {
  std::string exe = ExecutableFolder();
  if (IsWritableFolder(exe))
    return exe;
  std::error_code ec;
  // A creation error is ignored, so the fallback is returned even when it could not be made.
  std::filesystem::create_directories(fallback, ec);
  return fallback;
}

} // namespace quillmark
