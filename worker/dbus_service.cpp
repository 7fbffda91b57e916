#include "worker/dbus_service.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <climits>
#include <utility>

#include "common/automation_error.h"
#include "common/dbus_interface.h"

namespace quillmark::worker {

// What every sink of one job object shares: once the object is released (or its
// caller has left the bus), a wait under way ends and no further event is sent.
class SinkLifeline {
public:
  bool Abandoned() const { return abandoned_; }
  void Abandon() {
    abandoned_ = true;
    if (waiting_)
      waiting_->quit();
  }
  // The wait under way, if any; returns the one it replaces (waits nest only across
  // different objects, but the pointer is restored either way).
  QEventLoop *Waiting(QEventLoop *loop) { return std::exchange(waiting_, loop); }

private:
  bool abandoned_ = false;
  QEventLoop *waiting_ = nullptr;
};

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString &s) { return s.toStdString(); }

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");

bool IsFunctionID(const std::string &id) {
  return id == kFuncFull || id == kFuncHeaderOnly || id == kFuncPageOnly || id == kFuncFontSizeOnly;
}

// How long a service started by activation waits for its first caller.
constexpr int kUnusedExitMs = 60000;

// The caller's IPagewrightEvents object. Message and Error are synchronous calls:
// the run waits for the handler, with no time limit, because a caller may hold it
// for minutes (the completion box of "101" does), while this process keeps serving
// calls. The wait ends with the reply, with the error the bus sends when the caller
// leaves it, or when the object is released. Every failure is ignored by the run.
//
// DocumentDone asks for no reply: it carries nothing back, so waiting for it would
// double the round trips of a run, and a caller that does not implement it then
// simply drops it. Messages from one connection arrive in the order sent, so it
// still lands between its document's "100" and the next "0".
class BusEvents final : public JobEvents {
public:
  BusEvents(QDBusConnection connection, QString service, QString path,
            std::shared_ptr<SinkLifeline> lifeline)
      : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path)),
        lifeline_(std::move(lifeline)) {}

  void Message(const std::string &msgid, const std::string &msg, const std::string &curDocNum,
               const std::string &allDocNum, const std::string &docName) override {
    Call(QStringLiteral("Message"), {Q(msgid), Q(msg), Q(curDocNum), Q(allDocNum), Q(docName)});
  }
  void Error(int16_t errID, const std::string &errMsg) override {
    Call(QStringLiteral("Error"), {QVariant::fromValue<qint16>(errID), Q(errMsg)});
  }
  void DocumentDone(const std::string &fileName, const std::string &outputPath, bool written,
                    const std::string &reason) override {
    if (lifeline_->Abandoned())
      return;
    QDBusMessage call = NewCall(QStringLiteral("DocumentDone"));
    call.setArguments({Q(fileName), Q(outputPath), written, Q(reason)});
    connection_.send(call); // a plain send marks the call as wanting no reply
  }

private:
  QDBusMessage NewCall(const QString &member) const {
    return QDBusMessage::createMethodCall(service_, path_, Q(dbus::kEventsInterface), member);
  }

  void Call(const QString &member, const QList<QVariant> &args) {
    if (lifeline_->Abandoned())
      throw AutomationError("the caller has gone");
    QDBusMessage call = NewCall(member);
    call.setArguments(args);
    // Not QDBusConnection::call(BlockWithGui): it looks for the reply and only then
    // attaches what signals the reply to its event loop, so a reply that lands in
    // between is never signalled and the wait never ends. A watcher is signalled
    // also for a call that has already finished. INT_MAX is no time limit.
    QDBusPendingCall pending = connection_.asyncCall(call, INT_MAX);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QEventLoop *outer = lifeline_->Waiting(&loop);
    if (!pending.isFinished())
      loop.exec();
    lifeline_->Waiting(outer);
    if (lifeline_->Abandoned())
      throw AutomationError("the caller has gone");
    if (pending.isError())
      throw AutomationError("the caller's " + S(member) +
                            " failed: " + S(pending.error().message()));
  }

  QDBusConnection connection_;
  QString service_;
  QString path_;
  std::shared_ptr<SinkLifeline> lifeline_;
};

QDBusMessage Error(const QDBusMessage &message, const QString &name, const QString &text) {
  return message.createErrorReply(name, text);
}

} // namespace

PagewrightService::PagewrightService(QDBusConnection connection, clsDoc::Environment environment)
    : connection_(std::move(connection)), environment_(std::move(environment)) {
  ownerWatcher_.setConnection(connection_);
  ownerWatcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&ownerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                   [this](const QString &owner) { OwnerGone(owner); });
}

PagewrightService::~PagewrightService() = default;

bool PagewrightService::Start() {
  if (!connection_.registerVirtualObject(Q(dbus::kFactoryPath), this, QDBusConnection::SubPath))
    return false;
  if (!connection_.registerService(Q(dbus::kServiceName)))
    return false;
  QTimer::singleShot(kUnusedExitMs, this, [this] {
    if (!everUsed_)
      QCoreApplication::quit();
  });
  return true;
}

void PagewrightService::OwnerGone(const QString &owner) {
  ownerWatcher_.removeWatchedService(owner);
  std::vector<quint64> ids;
  for (const auto &[id, entry] : objects_)
    if (entry.owner == owner)
      ids.push_back(id);
  for (quint64 id : ids)
    Release(id);
}

QString PagewrightService::introspect(const QString &path) const {
  if (path == Q(dbus::kFactoryPath))
    return QString::fromStdString(dbus::FactoryInterfaceXml());
  if (path.startsWith(Q(dbus::kObjectPathPrefix)))
    return QString::fromStdString(dbus::JobInterfaceXml());
  return {};
}

bool PagewrightService::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
  const QString path = message.path();
  if (path == Q(dbus::kFactoryPath))
    return HandleFactory(message);
  if (!path.startsWith(Q(dbus::kObjectPathPrefix)))
    return false;
  bool ok = false;
  quint64 id = path.mid(Q(dbus::kObjectPathPrefix).size()).toULongLong(&ok);
  auto it = ok ? objects_.find(id) : objects_.end();
  const bool lookOnly =
      message.interface() == kIntrospectableInterface || message.interface() == kPeerInterface;
  if (it == objects_.end() || it->second.released) {
    if (lookOnly)
      return false;
    connection_.send(Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                           QStringLiteral("no such job object: ") + path));
    return true;
  }
  // A job object holds one caller's folders, files and sink: only the connection
  // that created it may read, change, run or release it.
  if (!lookOnly && message.service() != it->second.owner) {
    connection_.send(Error(message, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("the job object ") + path +
                               QStringLiteral(" belongs to another connection")));
    return true;
  }
  return HandleObject(it->second, message);
}

bool PagewrightService::HandleFactory(const QDBusMessage &message) {
  if (message.interface() != Q(dbus::kFactoryInterface) && !message.interface().isEmpty())
    return false;
  if (message.member() != QStringLiteral("CreateInstance"))
    return false;
  quint64 id = nextId_++;
  Entry entry;
  entry.doc = std::make_unique<clsDoc>(environment_);
  entry.owner = message.service();
  entry.lifeline = std::make_shared<SinkLifeline>();
  objects_.emplace(id, std::move(entry));
  everUsed_ = true;
  if (!message.service().isEmpty()) {
    const QString owner = message.service();
    ownerWatcher_.addWatchedService(owner);
    // A caller that left before the watch was in place would never be seen to
    // leave; the bus answers this question after it has set up the watch.
    auto *check = new QDBusPendingCallWatcher(
        connection_.interface()->asyncCall(QStringLiteral("NameHasOwner"), owner), this);
    QObject::connect(check, &QDBusPendingCallWatcher::finished, this,
                     [this, owner](QDBusPendingCallWatcher *w) {
                       QDBusPendingReply<bool> present = *w;
                       if (present.isValid() && !present.value())
                         OwnerGone(owner);
                       w->deleteLater();
                     });
  }
  QString objectPath = Q(dbus::kObjectPathPrefix) + QString::number(id);
  connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(objectPath))));
  return true;
}

bool PagewrightService::HandleObject(Entry &entry, const QDBusMessage &message) {
  clsDoc &doc = *entry.doc;
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  auto reply = [&](const QList<QVariant> &out = {}) {
    connection_.send(message.createReply(out));
    return true;
  };
  auto invalid = [&](const QString &text) {
    connection_.send(
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), text));
    return true;
  };

  // The job record's values by property name: a settings key or one of the four.
  auto read = [&](const QString &name, QVariant &value) {
    if (name == QStringLiteral("DocPath"))
      value = Q(doc.DocPath());
    else if (name == QStringLiteral("DocFileName"))
      value = Q(doc.DocFileName());
    else if (name == QStringLiteral("DocOutLocation"))
      value = Q(doc.DocOutLocation());
    else if (name == QStringLiteral("Callback"))
      value = QVariant::fromValue(QDBusObjectPath(
          entry.callbackPath.isEmpty() ? Q(dbus::kNoCallback) : entry.callbackPath));
    else if (std::optional<JobSetting> s = FindJobSetting(S(name)))
      value = Q(doc.Value(*s));
    else
      return false;
    return true;
  };

  if (message.interface() == kPropertiesInterface) {
    if (member == QStringLiteral("Get") && args.size() == 2) {
      QVariant value;
      if (!read(args[1].toString(), value))
        return invalid(QStringLiteral("no such property: ") + args[1].toString());
      return reply({QVariant::fromValue(QDBusVariant(value))});
    }
    if (member == QStringLiteral("GetAll") && args.size() == 1) {
      QVariantMap all;
      for (const JobSettingInfo &s : kJobSettings)
        all.insert(Q(s.key), Q(doc.Value(s.id)));
      for (const char *name : {"DocPath", "DocFileName", "DocOutLocation", "Callback"}) {
        QVariant value;
        read(QString::fromLatin1(name), value);
        all.insert(QString::fromLatin1(name), value);
      }
      return reply({all});
    }
    if (member == QStringLiteral("Set") && args.size() == 3) {
      const QString name = args[1].toString();
      const QVariant value = args[2].value<QDBusVariant>().variant();
      if (name == QStringLiteral("Callback")) {
        // The sink is an object of the connection that stores it.
        QString sinkPath = value.value<QDBusObjectPath>().path();
        if (sinkPath.isEmpty() && value.canConvert<QString>())
          sinkPath = value.toString();
        if (sinkPath.isEmpty() || sinkPath == Q(dbus::kNoCallback)) {
          entry.callbackPath.clear();
          doc.Callback(nullptr);
        } else {
          entry.callbackPath = sinkPath;
          doc.Callback(std::make_shared<BusEvents>(connection_, message.service(), sinkPath,
                                                   entry.lifeline));
        }
        return reply();
      }
      if (value.metaType().id() != QMetaType::QString)
        return invalid(QStringLiteral("the value of ") + name +
                       QStringLiteral(" must be a string"));
      std::string text = S(value.toString());
      if (name == QStringLiteral("DocPath"))
        doc.DocPath(std::move(text));
      else if (name == QStringLiteral("DocFileName"))
        doc.DocFileName(std::move(text));
      else if (name == QStringLiteral("DocOutLocation"))
        doc.DocOutLocation(std::move(text));
      else if (std::optional<JobSetting> s = FindJobSetting(S(name)))
        doc.Value(*s, std::move(text));
      else
        return invalid(QStringLiteral("no such property: ") + name);
      return reply();
    }
    return false;
  }

  if (message.interface() != Q(dbus::kJobInterface) && !message.interface().isEmpty())
    return false;
  if (member == QStringLiteral("Execute") && args.size() == 1) {
    const std::string funcID = S(args[0].toString());
    // An identifier that would start no run is refused, so that the caller does not
    // wait for notifications that never come; whatever was armed stays armed.
    if (!IsFunctionID(funcID)) {
      if (environment_.log)
        environment_.log->Write("Execute refused: \"" + funcID + "\"");
      connection_.send(Error(message, Q(dbus::kUnknownFunctionError),
                             QStringLiteral("unknown function identifier \"") + Q(funcID) +
                                 QStringLiteral("\" (known: \"0\", \"YeMei\", \"YeMian\", "
                                                "\"ZiHao\")")));
      return true;
    }
    // Reply first: the caller gets control back before anything of the job runs.
    reply();
    doc.Execute(funcID);
    return true;
  }
  if (member == QStringLiteral("Release") && args.isEmpty()) {
    reply();
    Release(message.path().mid(Q(dbus::kObjectPathPrefix).size()).toULongLong());
    return true;
  }
  if (member == QStringLiteral("GetValue") && args.size() == 1) {
    std::optional<JobSetting> s = FindJobSetting(S(args[0].toString()));
    if (!s)
      return invalid(QStringLiteral("no such setting: ") + args[0].toString());
    return reply({Q(doc.Value(*s))});
  }
  if (member == QStringLiteral("PutValue") && args.size() == 2) {
    std::optional<JobSetting> s = FindJobSetting(S(args[0].toString()));
    if (!s)
      return invalid(QStringLiteral("no such setting: ") + args[0].toString());
    doc.Value(*s, S(args[1].toString()));
    return reply();
  }
  return false;
}

void PagewrightService::Release(quint64 id) {
  auto it = objects_.find(id);
  if (it == objects_.end() || it->second.released)
    return;
  it->second.released = true;
  // Its caller has gone or let it go: a wait for the caller ends now, and a run under
  // way stops after its current document.
  it->second.lifeline->Abandon();
  it->second.doc->Cancel();
  DestroyWhenIdle(id);
}

// A job object whose run is under way (further down this thread's stack) ends when
// that run returns.
void PagewrightService::DestroyWhenIdle(quint64 id) {
  auto it = objects_.find(id);
  if (it == objects_.end())
    return;
  if (it->second.doc->Running()) {
    QTimer::singleShot(50, this, [this, id] { DestroyWhenIdle(id); });
    return;
  }
  objects_.erase(it);
  QuitIfUnused();
}

void PagewrightService::QuitIfUnused() {
  if (!objects_.empty())
    return;
  // Let the reply to the last Release leave before the process does.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

} // namespace quillmark::worker
