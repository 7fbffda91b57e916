#pragma once
// A private D-Bus session bus for one test: a dbus-daemon on a socket in a given
// folder, with this build's configuration (activation of this build's pagewright)
// or one without any activatable service.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace quillmark::testing {

class PrivateBus {
public:
  // activation: whether the build's pagewright is activatable on this bus.
  PrivateBus(const std::string &folder, bool activation = true)
      : address_("unix:path=" + folder + "/bus") {
    std::string config = std::string(QM_BINARY_DIR) + "/dbus-1/session.conf";
    if (!activation) {
      config = folder + "/session.conf";
      std::ofstream(config)
          << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }
    // Programs started on the bus (by activation or by the test) find it here.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    std::vector<std::string> argv = {"dbus-daemon", "--config-file=" + config,
                                     "--address=" + address_, "--nofork", "--nopidfile"};
    std::vector<char *> cargv;
    for (std::string &a : argv)
      cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, cargv.data(), environ) != 0)
      pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0 && !std::filesystem::exists(folder + "/bus"); ++i)
      ::usleep(50000);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;
  bool Running() const { return pid_ > 0; }
  const std::string &Address() const { return address_; }

  static bool Available() { return ::system("command -v dbus-daemon >/dev/null 2>&1") == 0; }

private:
  std::string address_;
  pid_t pid_ = -1;
};

} // namespace quillmark::testing
