#pragma once
// What the CLI's subcommands share: their arguments, the usage error main reports,
// and the exit codes (0 done, 1 failed, 2 usage error, 3 done with skipped steps).
#include <span>
#include <string>

namespace quillmark::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Every document written, but in some a step stopped early (a job value that does
// not convert, say): not a failure to write, yet not what was asked for either.
constexpr int kExitSkippedSteps = 3;
constexpr const char *kProgram = "quillmark-cli";

// Thrown by a subcommand that was called the wrong way; main prints its usage.
struct UsageError {
  std::string message;
};

using Args = std::span<const std::string>;

int RunFormat(Args args);
int RunSettings(Args args);

} // namespace quillmark::cli
