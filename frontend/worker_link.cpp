#include "frontend/worker_link.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dbus_interface.h"

namespace quillmark::frontend {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSinkPath = QStringLiteral("/org/quillmark/Quillmark/frmMain");
// Activation and a worker's first start read no documents; this is generous.
constexpr int kCreateTimeoutMs = 25000;
constexpr int kStartTimeoutMs = 10000;

// The start time of a process (clock ticks since boot), so that a remembered id that
// the system has since given to another process is never ended.
std::optional<unsigned long long> ProcessStartTime(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray text = stat.readAll();
  // The command name may hold spaces and parentheses; the fields follow its last ')'.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0)
    return std::nullopt;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // Field 22 of the file is the 20th after the name.
  if (fields.size() < 20)
    return std::nullopt;
  bool ok = false;
  const unsigned long long start = fields[19].toULongLong(&ok);
  return ok ? std::optional(start) : std::nullopt;
}

bool OwnedByMe(qint64 pid) {
  struct stat st {};
  const QByteArray path = QStringLiteral("/proc/%1").arg(pid).toLocal8Bit();
  return ::stat(path.constData(), &st) == 0 && st.st_uid == ::getuid();
}

} // namespace

// The window's IPagewrightEvents object on the bus. The worker calls it and waits
// for each call to return. Only the worker that holds the window's job object may
// call it: any other process on the session bus is refused, so it cannot write
// into the message list or mark files as done.
class EventSink : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.quillmark.Pagewright.IPagewrightEvents")
public:
  EventSink(JobEventHandler *handler, const QString *workerName, QObject *parent)
      : QObject(parent), handler_(handler), workerName_(workerName) {}

public slots:
  void Message(const QString &msgid, const QString &msg, const QString &curDocNum,
               const QString &allDocNum, const QString &docName) {
    if (FromWorker())
      handler_->OnMessage(msgid, msg, curDocNum, allDocNum, docName);
  }
  void Error(qint16 errID, const QString &errMsg) {
    if (FromWorker())
      handler_->OnError(errID, errMsg);
  }
  void DocumentDone(const QString &fileName, const QString &outputPath, bool written,
                    const QString &reason) {
    if (FromWorker())
      handler_->OnDocumentDone(fileName, outputPath, written, reason);
  }

private:
  bool FromWorker() {
    // A direct call (no bus message) comes from this process itself.
    if (!calledFromDBus() || (!workerName_->isEmpty() && message().service() == *workerName_))
      return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("only the worker of this window may send it events"));
    return false;
  }

  JobEventHandler *handler_;
  const QString *workerName_;
};

struct StartedProcess {
  qint64 pid;
  unsigned long long startTime;
};

WorkerLink::WorkerLink(QDBusConnection bus, QString programFolder, JobEventHandler *handler,
                       QObject *parent)
    : QObject(parent), bus_(std::move(bus)), programFolder_(std::move(programFolder)),
      sink_(new EventSink(handler, &ownerName_, this)), sinkPath_(kSinkPath) {
  bus_.registerObject(sinkPath_, sink_, QDBusConnection::ExportAllSlots);
}

WorkerLink::~WorkerLink() {
  bus_.unregisterObject(sinkPath_);
  // A worker started directly is a child of this process: it must not outlive it.
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(1000))
      process_->kill();
    process_->waitForFinished(1000);
  }
}

std::vector<qint64> WorkerLink::StartedProcesses() const {
  std::vector<qint64> pids = activatedPids_;
  if (process_ && process_->state() != QProcess::NotRunning)
    pids.push_back(process_->processId());
  return pids;
}

bool WorkerLink::NameHasOwner() const {
  QDBusConnectionInterface *daemon = bus_.interface();
  return daemon && daemon->isServiceRegistered(Q(dbus::kServiceName)).value();
}

QString WorkerLink::NameOwner() const {
  QDBusConnectionInterface *daemon = bus_.interface();
  return daemon ? daemon->serviceOwner(Q(dbus::kServiceName)).value() : QString();
}

std::optional<qint64> WorkerLink::OwnerPid(const QString &owner) const {
  QDBusConnectionInterface *daemon = bus_.interface();
  if (!daemon)
    return std::nullopt;
  QDBusReply<uint> pid = daemon->servicePid(owner);
  QDBusReply<uint> uid = daemon->serviceUid(owner);
  if (!pid.isValid() || !uid.isValid() || uid.value() != ::getuid())
    return std::nullopt;
  return static_cast<qint64>(pid.value());
}

void WorkerLink::Connect() {
  if (connecting_ || IsConnected())
    return;
  if (!bus_.isConnected()) {
    emit unavailable(tr("无法连接会话总线（D-Bus）：%1").arg(bus_.lastError().message()));
    if (pending_) {
      pending_.reset();
      emit jobFailed(tr("排版服务不可用"));
    }
    return;
  }
  connecting_ = true;
  CreateInstance(true);
}

void WorkerLink::CreateInstance(bool mayStartWorker) {
  const bool running = NameHasOwner();
  if (!running) {
    QDBusConnectionInterface *daemon = bus_.interface();
    const bool activatable =
        daemon && daemon->activatableServiceNames().value().contains(Q(dbus::kServiceName));
    if (!activatable) {
      if (mayStartWorker) {
        StartWorkerProcess();
      } else {
        connecting_ = false;
        emit unavailable(tr("排版服务没有在总线上登记"));
      }
      return;
    }
  }
  QDBusMessage create =
      QDBusMessage::createMethodCall(Q(dbus::kServiceName), Q(dbus::kFactoryPath),
                                     Q(dbus::kFactoryInterface), QStringLiteral("CreateInstance"));
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create, kCreateTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, running, mayStartWorker] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
              const QDBusError::ErrorType type = reply.error().type();
              if (mayStartWorker && !process_ &&
                  (type == QDBusError::ServiceUnknown ||
                   reply.error().name() ==
                       QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))) {
                StartWorkerProcess();
                return;
              }
              connecting_ = false;
              emit unavailable(tr("无法创建排版对象：%1").arg(reply.error().message()));
              if (pending_) {
                pending_.reset();
                emit jobFailed(reply.error().message());
              }
              return;
            }
            // Activated by this call: the worker process is ours to end at shutdown.
            if (!running && !process_) {
              if (std::optional<qint64> pid = OwnerPid(NameOwner()))
                activatedPids_.push_back(*pid);
            }
            OnCreated(reply.value().path());
          });
}

void WorkerLink::StartWorkerProcess() {
  const QString program = programFolder_ + QStringLiteral("/pagewright");
  auto fail = [this](const QString &reason) {
    connecting_ = false;
    delete startWatcher_;
    startWatcher_ = nullptr;
    emit unavailable(reason);
    if (pending_) {
      pending_.reset();
      emit jobFailed(reason);
    }
  };
  if (!QFileInfo(program).isExecutable()) {
    fail(tr("找不到排版服务程序：%1").arg(program));
    return;
  }
  // Watch for the name before the process can take it.
  delete startWatcher_;
  startWatcher_ = new QDBusServiceWatcher(Q(dbus::kServiceName), bus_,
                                          QDBusServiceWatcher::WatchForRegistration, this);
  connect(startWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    startWatcher_->deleteLater();
    startWatcher_ = nullptr;
    CreateInstance(false);
  });
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  QProcess *process = process_.get();
  connect(process, &QProcess::finished, this, [this, fail] {
    if (connecting_ && startWatcher_)
      fail(tr("排版服务程序启动后退出了"));
  });
  process->start();
  if (!process->waitForStarted(3000)) {
    fail(tr("无法启动排版服务程序：%1").arg(process->errorString()));
    return;
  }
  QTimer::singleShot(kStartTimeoutMs, this, [this, fail] {
    if (connecting_ && startWatcher_)
      fail(tr("排版服务程序没有在 %1 秒内就绪").arg(kStartTimeoutMs / 1000));
  });
  // It may have taken the name before the watcher saw it.
  if (NameHasOwner() && startWatcher_) {
    startWatcher_->deleteLater();
    startWatcher_ = nullptr;
    CreateInstance(false);
  }
}

void WorkerLink::OnCreated(const QString &path) {
  objectPath_ = path;
  ownerName_ = NameOwner();
  delete ownerWatcher_;
  ownerWatcher_ =
      new QDBusServiceWatcher(ownerName_, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(ownerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    Forget();
    emit workerLost();
  });
  QDBusMessage set = QDBusMessage::createMethodCall(Q(dbus::kServiceName), objectPath_,
                                                    kPropertiesInterface, QStringLiteral("Set"));
  set.setArguments(
      {Q(dbus::kJobInterface), QStringLiteral("Callback"),
       QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(sinkPath_))))});
  bus_.call(set, QDBus::Block, 5000);
  connecting_ = false;
  emit connected();
  if (pending_) {
    JobRequest job = std::move(*pending_);
    pending_.reset();
    SendJob(job);
  }
}

void WorkerLink::Forget() {
  objectPath_.clear();
  ownerName_.clear();
  if (ownerWatcher_) {
    ownerWatcher_->deleteLater();
    ownerWatcher_ = nullptr;
  }
}

void WorkerLink::StartJob(const JobRequest &job) {
  if (IsConnected()) {
    SendJob(job);
    return;
  }
  pending_ = job;
  Connect();
}

void WorkerLink::SendJob(const JobRequest &job) {
  // The stores are sent without waiting; the bus keeps their order, so Execute's
  // answer comes after every one of them has been taken.
  auto store = [this](const QString &name, const QString &value) {
    QDBusMessage set = QDBusMessage::createMethodCall(Q(dbus::kServiceName), objectPath_,
                                                      kPropertiesInterface, QStringLiteral("Set"));
    set.setArguments({Q(dbus::kJobInterface), name, QVariant::fromValue(QDBusVariant(value))});
    bus_.send(set);
  };
  for (const JobSettingInfo &s : kJobSettings)
    store(Q(s.key), QString::fromStdString(job.values[s.id]));
  store(QStringLiteral("DocPath"), job.docPath);
  store(QStringLiteral("DocFileName"), job.docFileName);
  store(QStringLiteral("DocOutLocation"), job.docOutLocation);
  QDBusMessage execute = QDBusMessage::createMethodCall(
      Q(dbus::kServiceName), objectPath_, Q(dbus::kJobInterface), QStringLiteral("Execute"));
  execute.setArguments({job.funcID});
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(execute, kCreateTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    if (watcher->isError())
      emit jobFailed(watcher->error().message());
  });
}

void WorkerLink::Shutdown(int waitMs) {
  pending_.reset();
  if (IsConnected()) {
    QDBusMessage release = QDBusMessage::createMethodCall(
        Q(dbus::kServiceName), objectPath_, Q(dbus::kJobInterface), QStringLiteral("Release"));
    bus_.call(release, QDBus::Block, 2000);
  }
  Forget();

  // Remember what is to be ended before waiting, with each process's start time.
  std::vector<StartedProcess> started;
  for (qint64 pid : activatedPids_)
    if (std::optional<unsigned long long> t = ProcessStartTime(pid))
      started.push_back({pid, *t});
  activatedPids_.clear();
  auto alive = [](const StartedProcess &p) {
    std::optional<unsigned long long> t = ProcessStartTime(p.pid);
    return t && *t == p.startTime;
  };

  QElapsedTimer clock;
  clock.start();
  if (process_ && process_->state() != QProcess::NotRunning)
    process_->waitForFinished(waitMs);
  auto anyAlive = [&] {
    for (const StartedProcess &p : started)
      if (alive(p))
        return true;
    return false;
  };
  while (anyAlive() && clock.elapsed() < waitMs)
    QThread::msleep(20);

  // Still running: a job was under way, or the worker hangs. End it by its id, and
  // only when it is still the process this link started and belongs to this user.
  for (const StartedProcess &p : started) {
    if (!alive(p) || !OwnedByMe(p.pid))
      continue;
    ::kill(static_cast<pid_t>(p.pid), SIGTERM);
    for (int i = 0; i < 50 && alive(p); ++i)
      QThread::msleep(20);
    if (alive(p))
      ::kill(static_cast<pid_t>(p.pid), SIGKILL);
  }
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(1000))
      process_->kill();
    process_->waitForFinished(1000);
  }
}

} // namespace quillmark::frontend

#include "worker_link.moc"
