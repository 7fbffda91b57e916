// quillmark-cli: the engine's jobs from the command line, for scripts and servers.
// Each subcommand is one entry of the table below; a subcommand reports failures on
// stderr and returns its exit code (0 done, 1 failed, 2 usage error, 3 done with
// skipped steps).
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "common/automation_error.h"
#include "wordproc/formats/registry.h"

namespace {

using namespace quillmark::cli;

// One row of the subcommand table. arguments and summary make the PrintUsage listing; details
// follow the usage line in PrintCommandUsage. run gets the arguments after the command name and
// returns the exit code, or throws UsageError for bad arguments.
struct Command {
  std::string_view name;
  std::string_view arguments; // after the command name, for the usage line
  std::string_view summary;
  std::string_view details;
  int (*run)(Args args);
};

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Failure messages name the file; the engine's own messages usually do already.
std::string NamingFile(const std::string &path, const std::string &message) {
  // This is a plain substring test anywhere in the message. For path "a.doc", "cannot open a.doc"
  // is kept as is, while "bad header" becomes "a.doc: bad header".
  if (message.find(path) != std::string::npos)
    return message;
  return path + ": " + message;
}

// Reports a failure of one file; the message names it.
int Fail(const std::string &path, const std::string &message) {
  std::cerr << kProgram << ": " << NamingFile(path, message) << '\n';
  return kExitFailed;
}

// Exactly two arguments are taken. The output format comes from OUT's extension alone. A format
// that has no writer fails with exit 1 before the input is opened.
int RunConvert(Args args) {
  if (args.size() != 2)
    throw UsageError{"convert takes an input and an output file"};
  const std::string &in = args[0];
  const std::string &out = args[1];
  const wordproc::FormatHandler *format = wordproc::FindFormatByExtension(out);
  if (!format)
    throw UsageError{"cannot tell the output format from the name " + out +
                     " (use .docx, .doc or .txt)"};
  if (!format->write)
    return Fail(out, "saving as " + format->name + " is not supported yet");
  // The whole input is read before anything is written, so OUT may name IN, and an
  // input that cannot be read leaves no output behind.
  const std::string *current = &in;
  try {
    std::unique_ptr<wordproc::DocumentModel> doc = wordproc::ReadDocumentFile(in);
    current = &out;
    wordproc::WriteDocumentFile(*doc, out, format->name);
  } catch (const quillmark::AutomationError &e) {
    return Fail(*current, e.what());
  } catch (const std::bad_alloc &) {
    return Fail(*current, "out of memory");
  } catch (const std::exception &e) {
    return Fail(*current, std::string("internal error: ") + e.what());
  }
  return kExitOk;
}

// The table order is the order PrintUsage lists the commands in. FindCommand takes the first
// match, so names must be unique.
const Command kCommands[] = {
    {"convert", "IN OUT", "convert a document to another format",
     "Opens IN by its content (.doc, .docx or text) and saves it as OUT in the\n"
     "format that OUT's extension names: .docx, .doc, or .txt (UTF-8).\n",
     RunConvert},
    {"format",
     "[--mode full|header|page|fontsize] [--settings FILE] [--set NAME=VALUE]... [--jobs N] "
     "[--in-place] --out DIR FILE...",
     "format documents into DIR with the settings of setup.ini",
     "Formats each FILE as the worker does and saves it into DIR under its own name\n"
     "(a name ending in .txt gets .doc). The sources are not changed: a DIR that is,\n"
     "symlinks resolved, the folder of any FILE is refused unless --in-place is given.\n\n"
     "  --mode MODE        full (default): every operation; header: header and footer\n"
     "                     only; page: page setup only; fontsize: font-size step only\n"
     "  --settings FILE    the settings file (default: the front end's setup.ini); a\n"
     "                     file that does not exist gives the default settings\n"
     "  --set NAME=VALUE   one job value by its own name or setup.ini key, after the\n"
     "                     settings are loaded (for example --set 标点=1)\n"
     "  --jobs N           format in N worker processes (default 1)\n"
     "  --in-place         allow DIR to be a source folder: the sources in it are\n"
     "                     replaced by their formatted versions\n"
     "  --out DIR          the output folder (created when its parent exists)\n\n"
     "Prints what the front end's message list shows for each document, and a summary.\n"
     "An operation that stops early (at a job value that does not convert, such as\n"
     "上边距=abc) skips only its own remaining steps: the other operations still run\n"
     "and the document is saved, with a warning on stderr naming the operation, the\n"
     "setting and its value. Runs are also recorded in the worker's daily log\n"
     "(yyyyMMdd.txt beside this program, or in ~/.local/state/quillmark).\n"
     "Exit status: 0 when every document was written with every step, 1 when any was\n"
     "not written (each is named on stderr with the reason), 2 on a usage error, 3\n"
     "when every document was written but some had steps skipped.\n",
     RunFormat},
    {"settings", "[--settings FILE] [--set NAME=VALUE]... [--check]", "print the 46 job values",
     "Prints the job values that format would use, one NAME=VALUE line each, in the\n"
     "order of the job record.\n\n"
     "  --check            instead, print each job value that a full run would fail to\n"
     "                     convert (each converted as the operation that reads it does),\n"
     "                     with the operation that would stop there; exit status 1 when\n"
     "                     there is any\n",
     RunSettings},
};

// The match is exact and case-sensitive; nullptr makes Main report an unknown command.
const Command *FindCommand(std::string_view name) {
  for (const Command &command : kCommands)
    if (command.name == name)
      return &command;
  return nullptr;
}

void PrintUsage(std::ostream &os) {
  os << "Usage: " << kProgram << " COMMAND [ARGS...]\n\nCommands:\n";
  for (const Command &command : kCommands)
    os << "  " << command.name << ' ' << command.arguments << "\n      " << command.summary << '\n';
  os << "\nRun '" << kProgram << " COMMAND --help' for the details of a command.\n";
}

void PrintCommandUsage(std::ostream &os, const Command &command) {
  os << "Usage: " << kProgram << ' ' << command.name << ' ' << command.arguments << "\n\n"
     << command.details;
}

// With no arguments, usage goes to stderr with exit 2. A first argument of --help or -h prints the
// usage to stdout with exit 0. Anything else must name a command.
int Main(std::span<const std::string> args) {
  if (args.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  if (IsHelp(args[0])) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  const Command *command = FindCommand(args[0]);
  if (!command) {
    std::cerr << kProgram << ": unknown command '" << args[0] << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  Args rest = args.subspan(1);
  // A help flag anywhere after the command wins over running it, even where it would be the value
  // of another option.
  for (const std::string &arg : rest) {
    if (IsHelp(arg)) {
      PrintCommandUsage(std::cout, *command);
      return kExitOk;
    }
  }
  // Only UsageError is handled here: it prints the message and the command's usage, then exits 2.
  // Other exceptions reach main.
  try {
    return command->run(rest);
  } catch (const UsageError &e) {
    std::cerr << kProgram << ": " << e.message << "\n\n";
    PrintCommandUsage(std::cerr, *command);
    return kExitUsage;
  }
}

} // namespace

int main(int argc, char **argv) {
  try {
    // The program name in argv[0] is dropped, so Main sees the command name first.
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = Main(args);
    // Flushing surfaces a failed write to stdout, such as a closed pipe. A stream left in a failed
    // state turns even a successful command into exit 1.
    std::cout.flush();
    return std::cout ? code : kExitFailed;
  } catch (const std::bad_alloc &) {
    std::cerr << kProgram << ": out of memory\n";
  } catch (const std::exception &e) {
    std::cerr << kProgram << ": internal error: " << e.what() << '\n';
  }
  return kExitFailed;
}
