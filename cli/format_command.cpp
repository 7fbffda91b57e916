// quillmark-cli format and settings: the worker's jobs in-process. The settings come
// from the same setup.ini code as the front end's, the runs are the worker's own
// clsDoc runs, and the notifications are shown as the front end's message list
// shows them.
#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/command.h"
#include "common/job_protocol.h"
#include "common/job_settings.h"
#include "frontend/settings/settings_store.h"
#include "wordproc/formats/registry.h"
#include "worker/clsdoc.h"
#include "worker/daily_log.h"
#include "worker/value_check.h"

namespace quillmark::cli {

namespace {

namespace fs = std::filesystem;
using worker::clsDoc;
using worker::DailyLog;
using worker::DocumentOutcome;
using Log = std::shared_ptr<const DailyLog>;

struct Mode {
  std::string_view name;
  std::string_view funcID;
};
constexpr Mode kModes[] = {{"full", kFuncFull},
                           {"header", kFuncHeaderOnly},
                           {"page", kFuncPageOnly},
                           {"fontsize", kFuncFontSizeOnly}};

struct Options {
  std::string funcID{kFuncFull};
  std::optional<std::string> settingsFile;
  std::vector<std::pair<JobSetting, std::string>> sets;
  std::vector<std::string> passThrough; // the options a worker process gets again
  int jobs = 1;
  std::string out;
  std::vector<std::string> files;
  bool inPlace = false; // the output folder may be a source folder
  bool check = false;   // settings: report the values that do not convert
  bool machine = false; // a worker process of --jobs: report in records, not text
};

// Value of an option given as "--opt VALUE" or "--opt=VALUE".
bool TakeValue(Args args, std::size_t &i, std::string_view option, std::string &value) {
  const std::string &arg = args[i];
  if (arg == option) {
    if (i + 1 >= args.size())
      throw UsageError{std::string(option) + " needs a value"};
    value = args[++i];
    return true;
  }
  if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
      arg[option.size()] == '=') {
    value = arg.substr(option.size() + 1);
    return true;
  }
  return false;
}

Options ParseOptions(Args args, bool formatting) {
  Options o;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    std::string value;
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!formatting)
        throw UsageError{"unexpected argument " + arg};
      o.files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (TakeValue(args, i, "--settings", value)) {
      o.settingsFile = value;
      o.passThrough.insert(o.passThrough.end(), {"--settings", value});
    } else if (TakeValue(args, i, "--set", value)) {
      std::string::size_type eq = value.find('=');
      if (eq == std::string::npos)
        throw UsageError{"--set takes NAME=VALUE, not " + value};
      std::optional<JobSetting> s = FindJobSetting(value.substr(0, eq));
      if (!s)
        throw UsageError{"no job value is named " + value.substr(0, eq)};
      o.sets.emplace_back(*s, value.substr(eq + 1));
      o.passThrough.insert(o.passThrough.end(), {"--set", value});
    } else if (formatting && TakeValue(args, i, "--mode", value)) {
      const Mode *found = nullptr;
      for (const Mode &m : kModes)
        if (m.name == value)
          found = &m;
      if (!found)
        throw UsageError{"unknown mode " + value + " (full, header, page or fontsize)"};
      o.funcID = found->funcID;
      o.passThrough.insert(o.passThrough.end(), {"--mode", value});
    } else if (formatting && TakeValue(args, i, "--jobs", value)) {
      char *end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > 64)
        throw UsageError{"--jobs takes a number from 1 to 64, not " + value};
      o.jobs = static_cast<int>(n);
    } else if (formatting && TakeValue(args, i, "--out", value)) {
      o.out = value;
    } else if (formatting && arg == "--in-place") {
      o.inPlace = true;
    } else if (!formatting && arg == "--check") {
      o.check = true;
    } else if (formatting && arg == "--machine-readable") {
      o.machine = true;
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (formatting && o.out.empty())
    throw UsageError{"--out DIR is required"};
  if (formatting && o.files.empty())
    throw UsageError{"no documents given"};
  return o;
}

JobValues LoadValues(const Options &o) {
  std::string path = o.settingsFile.value_or(settings::DefaultSettingsPath());
  if (o.settingsFile && !fs::exists(path) && !o.machine)
    std::cerr << kProgram << ": warning: " << path
              << " does not exist; using the default settings\n";
  JobValues values = settings::LoadJobValues(settings::ProfileFile(path));
  for (const auto &[setting, value] : o.sets)
    values[setting] = value;
  return values;
}

// Records between a worker process and the parent: one line each, fields separated
// by tabs, with "%", tab and line breaks escaped.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '%')
      out += "%25";
    else if (c == '\t')
      out += "%09";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else
      out += c;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> fields;
  std::string::size_type from = 0;
  for (;;) {
    std::string::size_type tab = line.find('\t', from);
    fields.push_back(
        Unescape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
    if (tab == std::string::npos)
      return fields;
    from = tab + 1;
  }
}

// The console: the front end's message list on stdout, its status line and
// progress bar on a terminal's stderr, the failures, the documents written with a
// step that stopped early, and a summary at the end.
class Console {
public:
  explicit Console(std::size_t total) : total_(total), bar_(::isatty(2) == 1) {}

  void Message(const std::string &msgid, const std::string &msg, const std::string &docName) {
    if (msgid == kMsgOpening) {
      status_ = "正在处理：" + docName;
      Draw();
      return;
    }
    std::string line = MessageListLine(msgid, msg, docName);
    if (!line.empty())
      Print(line);
  }
  void Error(const std::string &errMsg) { Print(errMsg); }
  // A written document's reason names the steps that stopped early.
  void Done(const std::string &path, bool written, const std::string &reason) {
    ++done_;
    if (written) {
      ++written_;
      if (!reason.empty())
        warnings_.emplace_back(path, reason);
    } else {
      failures_.emplace_back(path, reason.empty() ? "not written" : reason);
    }
    Draw();
  }
  int Finish() {
    ClearBar();
    for (const auto &[path, reason] : warnings_)
      std::cerr << kProgram << ": warning: " << path << ": " << reason << '\n';
    for (const auto &[path, reason] : failures_)
      std::cerr << kProgram << ": " << path << ": " << reason << '\n';
    std::cout << written_ << " of " << total_ << " documents written";
    if (!warnings_.empty())
      std::cout << ", " << warnings_.size() << " with skipped steps";
    if (!failures_.empty())
      std::cout << ", " << failures_.size() << " not written";
    std::cout << '\n';
    std::cout.flush();
    if (!failures_.empty() || written_ != total_)
      return kExitFailed;
    return warnings_.empty() ? kExitOk : kExitSkippedSteps;
  }

private:
  void Print(const std::string &line) {
    ClearBar();
    std::cout << line << '\n';
    std::cout.flush();
    Draw();
  }
  void Draw() {
    if (!bar_)
      return;
    constexpr int kWidth = 30;
    int filled = total_ ? static_cast<int>(done_ * kWidth / total_) : kWidth;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                      std::to_string(done_) + "/" + std::to_string(total_) + " " + status_;
    std::cerr << bar << "\x1b[K" << std::flush;
    drawn_ = true;
  }
  void ClearBar() {
    if (bar_ && drawn_)
      std::cerr << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

  std::size_t total_;
  bool bar_;
  bool drawn_ = false;
  std::string status_;
  std::size_t done_ = 0, written_ = 0;
  std::vector<std::pair<std::string, std::string>> failures_, warnings_;
};

// One job per source folder, the files of each in the order given.
struct Job {
  std::string folder;
  std::vector<std::string> paths; // as given on the command line
  std::vector<std::string> names;
};

// Where the jobs' events go: the console, or the parent process's pipe.
class Reporter {
public:
  virtual ~Reporter() = default;
  virtual void Message(const std::string &msgid, const std::string &msg,
                       const std::string &docName) = 0;
  virtual void Error(const std::string &errMsg) = 0;
  virtual void Done(const std::string &path, bool written, const std::string &reason) = 0;
  // Not processed, for a reason decided outside the runs (they log their own).
  void Failed(const std::string &path, const std::string &reason) {
    if (log)
      log->Write("Not processed: " + path + ": " + reason);
    Done(path, false, reason);
  }
  Log log;
};

class ConsoleReporter final : public Reporter {
public:
  explicit ConsoleReporter(Console &console) : console_(console) {}
  void Message(const std::string &id, const std::string &msg, const std::string &doc) override {
    console_.Message(id, msg, doc);
  }
  void Error(const std::string &errMsg) override { console_.Error(errMsg); }
  void Done(const std::string &path, bool written, const std::string &reason) override {
    console_.Done(path, written, reason);
  }

private:
  Console &console_;
};

class RecordReporter final : public Reporter {
public:
  void Message(const std::string &id, const std::string &msg, const std::string &doc) override {
    Emit("M\t" + Escape(id) + "\t" + Escape(msg) + "\t" + Escape(doc));
  }
  void Error(const std::string &errMsg) override { Emit("E\t" + Escape(errMsg)); }
  void Done(const std::string &path, bool written, const std::string &reason) override {
    Emit(std::string("D\t") + (written ? "1" : "0") + "\t" + Escape(path) + "\t" + Escape(reason));
  }

private:
  static void Emit(const std::string &line) { std::cout << line << '\n' << std::flush; }
};

class JobSink final : public JobEvents {
public:
  explicit JobSink(Reporter &reporter) : reporter_(reporter) {}
  void Message(const std::string &msgid, const std::string &msg, const std::string &,
               const std::string &, const std::string &docName) override {
    reporter_.Message(msgid, msg, docName);
  }
  void Error(int16_t, const std::string &errMsg) override { reporter_.Error(errMsg); }

private:
  Reporter &reporter_;
};

// Files that cannot take part in the batch, reported before anything runs: the
// job's file list is comma-separated, and two documents with the same output name
// would overwrite each other in the output folder (a.txt and a.doc, or x.doc from
// two folders). The rest, in the order given.
std::vector<std::string> AcceptedFiles(const std::vector<std::string> &files, Reporter &reporter) {
  std::vector<std::string> accepted;
  std::map<std::string, std::string> outputs; // output name -> the file that takes it
  for (const std::string &file : files) {
    std::string name = fs::path(file).filename().string();
    if (name.empty() || name == "." || name == "..") {
      reporter.Failed(file, "not a file");
      continue;
    }
    if (name.find(',') != std::string::npos) {
      reporter.Failed(file, "a name with a comma cannot be part of a job");
      continue;
    }
    auto [it, added] = outputs.emplace(worker::OutputName(name), file);
    if (!added) {
      reporter.Failed(file, "its output " + it->first + " is already that of " + it->second);
      continue;
    }
    accepted.push_back(file);
  }
  return accepted;
}

std::vector<Job> GroupByFolder(const std::vector<std::string> &files) {
  std::vector<Job> jobs;
  std::map<std::string, std::size_t> byFolder;
  for (const std::string &file : files) {
    fs::path path = fs::absolute(fs::path(file)).lexically_normal();
    std::string folder = path.parent_path().string();
    auto [it, added] = byFolder.emplace(folder, jobs.size());
    if (added)
      jobs.push_back(Job{folder, {}, {}});
    jobs[it->second].paths.push_back(file);
    jobs[it->second].names.push_back(path.filename().string());
  }
  return jobs;
}

int RunInProcess(const Options &o, const JobValues &values, Reporter &reporter) {
  int argc = 1;
  char name[] = "quillmark-cli";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  std::vector<Job> jobs = GroupByFolder(o.files);
  clsDoc::Environment env;
  env.startWordProcessor = worker::StartEngine;
  env.log = reporter.log;
  clsDoc doc(env);
  doc.Callback(std::make_shared<JobSink>(reporter));
  for (const JobSettingInfo &s : kJobSettings)
    doc.Value(s.id, values[s.id]);
  doc.DocOutLocation(o.out);

  for (const Job &job : jobs) {
    std::string list;
    for (const std::string &n : job.names)
      list += (list.empty() ? "" : ",") + n;
    doc.DocPath(job.folder);
    doc.DocFileName(list);
    std::size_t next = 0;
    doc.OnDocumentDone([&](const DocumentOutcome &outcome) {
      if (next >= job.paths.size())
        return;
      // The engine names the file in its reasons; the console names it already.
      std::string reason = outcome.reason;
      std::string prefix = job.folder + "/" + job.names[next] + ": ";
      if (reason.rfind(prefix, 0) == 0)
        reason.erase(0, prefix.size());
      reporter.Done(job.paths[next++], outcome.written, reason);
    });
    doc.Execute(o.funcID);
    while (doc.Busy())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Documents the run never reached (it had no word processor) are failures too.
    for (; next < job.paths.size(); ++next)
      reporter.Failed(job.paths[next], "not processed: the word processor could not be started");
  }
  return kExitOk;
}

// What is at an output path, to tell afterwards whether a save replaced it: the
// engine's save renames a new file into place, so a saved output is another file.
struct OutputState {
  bool exists = false;
  struct stat st {};

  static OutputState Of(const std::string &path) {
    OutputState state;
    state.exists = ::stat(path.c_str(), &state.st) == 0;
    return state;
  }
  bool SameFileAs(const OutputState &other) const {
    if (exists != other.exists)
      return false;
    return !exists ||
           (st.st_dev == other.st.st_dev && st.st_ino == other.st.st_ino &&
            st.st_mtim.tv_sec == other.st.st_mtim.tv_sec &&
            st.st_mtim.tv_nsec == other.st.st_mtim.tv_nsec && st.st_size == other.st.st_size);
  }
};

std::string OutputPathOf(const Options &o, const std::string &file) {
  return (fs::path(o.out) / worker::OutputName(fs::path(file).filename().string())).string();
}

// --jobs N: the files in N contiguous parts, each formatted by a worker process
// (this program again) that reports in records; the console shows them as they come.
int RunInWorkers(const Options &o, Reporter &reporter) {
  const Log &log = reporter.log;
  int argc = 1;
  char name[] = "quillmark-cli";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  const std::size_t n = o.files.size();
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(o.jobs), n);
  struct Worker {
    std::unique_ptr<QProcess> process;
    std::vector<std::string> files;
    std::vector<OutputState> before; // of each file's output, before the worker started
    std::set<std::string> reported;
    QByteArray pending;
  };
  std::vector<Worker> workers(parts);
  std::size_t from = 0;
  for (std::size_t w = 0; w < parts; ++w) {
    std::size_t count = n / parts + (w < n % parts ? 1 : 0);
    workers[w].files.assign(o.files.begin() + static_cast<long>(from),
                            o.files.begin() + static_cast<long>(from + count));
    for (const std::string &file : workers[w].files)
      workers[w].before.push_back(OutputState::Of(OutputPathOf(o, file)));
    from += count;
  }

  auto handleLine = [&](Worker &w, const std::string &line) {
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "M" && f.size() == 4)
      reporter.Message(f[1], f[2], f[3]);
    else if (f[0] == "E" && f.size() == 2)
      reporter.Error(f[1]);
    else if (f[0] == "D" && f.size() == 4 && w.reported.insert(f[2]).second)
      reporter.Done(f[2], f[1] == "1", f[3]);
  };
  auto drain = [&](Worker &w) {
    w.pending += w.process->readAllStandardOutput();
    qsizetype nl;
    while ((nl = w.pending.indexOf('\n')) >= 0) {
      handleLine(w, w.pending.left(nl).toStdString());
      w.pending.remove(0, nl + 1);
    }
  };

  const QString self = QString::fromStdString(fs::read_symlink("/proc/self/exe").string());
  for (Worker &w : workers) {
    QStringList args{QStringLiteral("format"), QStringLiteral("--machine-readable"),
                     QStringLiteral("--out"), QString::fromStdString(o.out)};
    for (const std::string &a : o.passThrough)
      args << QString::fromStdString(a);
    args << QStringLiteral("--");
    for (const std::string &f : w.files)
      args << QString::fromStdString(f);
    w.process = std::make_unique<QProcess>();
    w.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(w.process.get(), &QProcess::readyReadStandardOutput,
                     [&w, &drain] { drain(w); });
    w.process->start(self, args);
  }
  for (Worker &w : workers) {
    w.process->waitForStarted(-1);
    while (w.process->state() != QProcess::NotRunning)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    drain(w);
    if (w.reported.size() == w.files.size())
      continue;
    // The worker ended early. A document it saved but had not yet reported on is
    // written all the same (the save is its run's last step); the others are not.
    std::string how = w.process->error() == QProcess::FailedToStart ? "could not be started"
                      : w.process->exitStatus() == QProcess::CrashExit
                          ? "was killed by signal " + std::to_string(w.process->exitCode())
                          : "ended with status " + std::to_string(w.process->exitCode());
    for (std::size_t i = 0; i < w.files.size(); ++i) {
      const std::string &file = w.files[i];
      if (w.reported.count(file))
        continue;
      if (!OutputState::Of(OutputPathOf(o, file)).SameFileAs(w.before[i])) {
        std::string note = "written, but its worker process " + how +
                           " before it reported on it (whether every step ran is not known)";
        if (log)
          log->Write("Written, not reported: " + file + ": the worker process " + how);
        reporter.Done(file, true, note);
      } else {
        reporter.Failed(file, "not formatted: its worker process " + how + " first");
      }
    }
    // What its save in progress left behind.
    for (const std::string &stale : wordproc::RemoveStaleSaveTemporaries(o.out))
      if (log)
        log->Write("Removed stale temporary file: " + stale);
  }
  return kExitOk;
}

// The real folder of a path, or empty when it does not exist.
std::string RealFolder(const fs::path &folder) {
  std::error_code ec;
  fs::path real = fs::canonical(folder, ec);
  return ec ? std::string() : real.string();
}

// A source that the output would replace: one whose folder is the output folder,
// symlinks resolved (the folder it is named in, and the folder the file itself is
// in when the name is a symlink).
std::optional<std::string> SourceInOutputFolder(const Options &o, std::string &realOut) {
  realOut = RealFolder(o.out);
  if (realOut.empty())
    return std::nullopt; // to be created: no source is in it
  for (const std::string &file : o.files) {
    fs::path path = fs::absolute(fs::path(file));
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (RealFolder(path.parent_path()) == realOut ||
        (!ec && real.parent_path().string() == realOut))
      return file;
  }
  return std::nullopt;
}

} // namespace

int RunFormat(Args args) {
  Options o = ParseOptions(args, true);
  JobValues values = LoadValues(o);
  // The CLI's runs log where the worker's do, so that a skipped document can be
  // looked up afterwards.
  Log log = std::make_shared<DailyLog>(worker::DefaultLogFolder());
  if (o.machine) {
    RecordReporter reporter;
    reporter.log = log;
    o.files = AcceptedFiles(o.files, reporter);
    return RunInProcess(o, values, reporter);
  }
  std::string realOut;
  if (std::optional<std::string> source = SourceInOutputFolder(o, realOut); source && !o.inPlace) {
    std::cerr << kProgram << ": the output folder " << o.out << " is the folder of the source "
              << *source << " (" << realOut
              << "): its formatted version would replace it; give --in-place to allow that\n";
    return kExitUsage;
  }
  Console console(o.files.size());
  ConsoleReporter reporter(console);
  reporter.log = log;
  o.files = AcceptedFiles(o.files, reporter);
  if (o.jobs > 1 && o.files.size() > 1)
    RunInWorkers(o, reporter);
  else if (!o.files.empty())
    RunInProcess(o, values, reporter);
  return console.Finish();
}

int RunSettings(Args args) {
  Options o = ParseOptions(args, false);
  JobValues values = LoadValues(o);
  if (!o.check) {
    for (const JobSettingInfo &s : kJobSettings)
      std::cout << s.name << '=' << values[s.id] << '\n';
    return kExitOk;
  }
  std::vector<worker::ValueProblem> problems = worker::CheckJobValues(values);
  for (const worker::ValueProblem &p : problems)
    std::cout << p.values << ": " << p.message << " (" << p.operation << " would stop there)\n";
  if (problems.empty()) {
    std::cout << "every job value converts\n";
    return kExitOk;
  }
  std::cout << problems.size() << (problems.size() == 1 ? " job value does" : " job values do")
            << " not convert\n";
  return kExitFailed;
}

} // namespace quillmark::cli
