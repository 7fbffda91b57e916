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
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/command.h"
#include "common/job_protocol.h"
#include "common/job_settings.h"
#include "frontend/settings/settings_store.h"
#include "worker/clsdoc.h"

namespace quillmark::cli {

namespace {

namespace fs = std::filesystem;
using worker::clsDoc;
using worker::DocumentOutcome;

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
// progress bar on a terminal's stderr, the failures and a summary at the end.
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
  void Done(const std::string &path, bool written, const std::string &reason) {
    ++done_;
    if (written)
      ++written_;
    else
      failures_.emplace_back(path, reason.empty() ? "not written" : reason);
    Draw();
  }
  int Finish() {
    ClearBar();
    for (const auto &[path, reason] : failures_)
      std::cerr << kProgram << ": " << path << ": " << reason << '\n';
    std::cout << written_ << " of " << total_ << " documents written";
    if (!failures_.empty())
      std::cout << ", " << failures_.size() << " not written";
    std::cout << '\n';
    std::cout.flush();
    return failures_.empty() && written_ == total_ ? kExitOk : kExitFailed;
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
  std::vector<std::pair<std::string, std::string>> failures_;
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
      reporter.Done(file, false, "not a file");
      continue;
    }
    if (name.find(',') != std::string::npos) {
      reporter.Done(file, false, "a name with a comma cannot be part of a job");
      continue;
    }
    auto [it, added] = outputs.emplace(worker::OutputName(name), file);
    if (!added) {
      reporter.Done(file, false, "its output " + it->first + " is already that of " + it->second);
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
      reporter.Done(job.paths[next], false,
                    "not processed: the word processor could not be started");
  }
  return kExitOk;
}

// --jobs N: the files in N contiguous parts, each formatted by a worker process
// (this program again) that reports in records; the console shows them as they come.
int RunInWorkers(const Options &o, Console &console) {
  int argc = 1;
  char name[] = "quillmark-cli";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  const std::size_t n = o.files.size();
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(o.jobs), n);
  struct Worker {
    std::unique_ptr<QProcess> process;
    std::vector<std::string> files;
    std::size_t reported = 0;
    QByteArray pending;
  };
  std::vector<Worker> workers(parts);
  std::size_t from = 0;
  for (std::size_t w = 0; w < parts; ++w) {
    std::size_t count = n / parts + (w < n % parts ? 1 : 0);
    workers[w].files.assign(o.files.begin() + static_cast<long>(from),
                            o.files.begin() + static_cast<long>(from + count));
    from += count;
  }

  auto handleLine = [&](Worker &w, const std::string &line) {
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "M" && f.size() == 4)
      console.Message(f[1], f[2], f[3]);
    else if (f[0] == "E" && f.size() == 2)
      console.Error(f[1]);
    else if (f[0] == "D" && f.size() == 4) {
      console.Done(f[2], f[1] == "1", f[3]);
      ++w.reported;
    }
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
    for (; w.reported < w.files.size(); ++w.reported)
      console.Done(w.files[w.reported], false, "the worker process ended before formatting it");
  }
  return kExitOk;
}

} // namespace

int RunFormat(Args args) {
  Options o = ParseOptions(args, true);
  JobValues values = LoadValues(o);
  if (o.machine) {
    RecordReporter reporter;
    o.files = AcceptedFiles(o.files, reporter);
    return RunInProcess(o, values, reporter);
  }
  Console console(o.files.size());
  ConsoleReporter reporter(console);
  o.files = AcceptedFiles(o.files, reporter);
  if (o.jobs > 1 && o.files.size() > 1)
    RunInWorkers(o, console);
  else if (!o.files.empty())
    RunInProcess(o, values, reporter);
  return console.Finish();
}

int RunSettings(Args args) {
  Options o = ParseOptions(args, false);
  JobValues values = LoadValues(o);
  for (const JobSettingInfo &s : kJobSettings)
    std::cout << s.name << '=' << values[s.id] << '\n';
  return kExitOk;
}

} // namespace quillmark::cli
