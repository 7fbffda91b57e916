#include "worker/dbus_service.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

#include <climits>

#include "common/automation_error.h"
#include "common/dbus_interface.h"

namespace quillmark::worker {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString &s) { return s.toStdString(); }

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// How long a service started by activation waits for its first caller.
constexpr int kUnusedExitMs = 60000;

// The caller's IPagewrightEvents object. Each notification is a synchronous call:
// the run waits for the handler (the caller may hold it, as a completion box does),
// while this process keeps serving calls. A caller that has gone answers with an
// error at once; every failure is ignored by the run.
class BusEvents final : public JobEvents {
public:
  BusEvents(QDBusConnection connection, QString service, QString path)
      : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path)) {}

  void Message(const std::string &msgid, const std::string &msg, const std::string &curDocNum,
               const std::string &allDocNum, const std::string &docName) override {
    Call(QStringLiteral("Message"), {Q(msgid), Q(msg), Q(curDocNum), Q(allDocNum), Q(docName)});
  }
  void Error(int16_t errID, const std::string &errMsg) override {
    Call(QStringLiteral("Error"), {QVariant::fromValue<qint16>(errID), Q(errMsg)});
  }

private:
  void Call(const QString &member, const QList<QVariant> &args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, path_, Q(dbus::kEventsInterface), member);
    call.setArguments(args);
    QDBusMessage reply = connection_.call(call, QDBus::BlockWithGui, INT_MAX);
    if (reply.type() == QDBusMessage::ErrorMessage)
      throw AutomationError("the caller's " + S(member) + " failed: " + S(reply.errorMessage()));
  }

  QDBusConnection connection_;
  QString service_;
  QString path_;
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
                   [this](const QString &owner) {
                     ownerWatcher_.removeWatchedService(owner);
                     std::vector<quint64> ids;
                     for (const auto &[id, entry] : objects_)
                       if (entry.owner == owner)
                         ids.push_back(id);
                     for (quint64 id : ids)
                       Release(id);
                   });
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
  if (it == objects_.end() || it->second.released) {
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Introspectable"))
      return false;
    connection_.send(Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                           QStringLiteral("no such job object: ") + path));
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
  objects_.emplace(id, std::move(entry));
  everUsed_ = true;
  if (!message.service().isEmpty())
    ownerWatcher_.addWatchedService(message.service());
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
          doc.Callback(std::make_shared<BusEvents>(connection_, message.service(), sinkPath));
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
    // Reply first: the caller gets control back before anything of the job runs.
    reply();
    doc.Execute(S(args[0].toString()));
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
