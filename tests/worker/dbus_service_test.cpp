// pagewright over a real bus: a private session bus whose service folder points at
// this build's pagewright, so the first call to the service starts it by activation.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/dbus_interface.h"
#include "support/temp_dir.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using quillmark::testing::TempDir;

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The caller's IPagewrightEvents object: records each call and answers it.
class EventsRecorder : public QDBusVirtualObject {
public:
  std::vector<std::string> events;
  QString introspect(const QString &) const override {
    return QString::fromStdString(dbus::EventsInterfaceXml());
  }
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.interface() != Q(dbus::kEventsInterface))
      return false;
    std::string line = message.member().toStdString();
    for (const QVariant &arg : message.arguments())
      line += "|" + arg.toString().toStdString();
    events.push_back(line);
    connection.send(message.createReply());
    return true;
  }
};

class PrivateBus {
public:
  explicit PrivateBus(const std::string &folder) : address_("unix:path=" + folder + "/bus") {
    const std::string config = std::string(QM_BINARY_DIR) + "/dbus-1/session.conf";
    // The activated service inherits the daemon's environment, and with it the bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    std::vector<std::string> argv = {"dbus-daemon", "--config-file=" + config,
                                     "--address=" + address_, "--nofork", "--nopidfile"};
    std::vector<char *> cargv;
    for (std::string &a : argv)
      cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, cargv.data(), environ) != 0)
      pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0 && !fs::exists(folder + "/bus"); ++i)
      ::usleep(50000);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }
  const std::string &Address() const { return address_; }

private:
  std::string address_;
  pid_t pid_ = -1;
};

template <typename Predicate> bool WaitFor(Predicate done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

TEST(PagewrightServiceTest, ActivatedJobObjectRunsAJobAndReportsBack) {
  const std::string sample = "../shared/samples/notice.doc";
  if (!fs::exists(sample))
    GTEST_SKIP() << sample << " is missing";
  if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dbus-daemon is not installed";
  int argc = 1;
  char name[] = "dbus_service_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  TempDir busDir, out;
  PrivateBus bus(busDir.path());
  ASSERT_TRUE(bus.Running());
  QDBusConnection connection =
      QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "test");
  ASSERT_TRUE(connection.isConnected());
  EventsRecorder recorder;
  ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/sink"), &recorder));

  const QString service = Q(dbus::kServiceName);
  QDBusMessage create = QDBusMessage::createMethodCall(
      service, Q(dbus::kFactoryPath), Q(dbus::kFactoryInterface), QStringLiteral("CreateInstance"));
  QDBusMessage created = connection.call(create, QDBus::Block, 20000);
  ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
  const QString object = created.arguments().at(0).value<QDBusObjectPath>().path();
  ASSERT_TRUE(object.startsWith(Q(dbus::kObjectPathPrefix))) << object.toStdString();

  auto call = [&](const QString &interface, const QString &member, const QList<QVariant> &args) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, object, interface, member);
    m.setArguments(args);
    return connection.call(m, QDBus::Block, 20000);
  };
  const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
  const QString job = Q(dbus::kJobInterface);
  auto set = [&](const QString &property, const QVariant &value) {
    QDBusMessage r = call(props, QStringLiteral("Set"),
                          {job, property, QVariant::fromValue(QDBusVariant(value))});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << property.toStdString() << ": " << r.errorMessage().toStdString();
  };
  auto get = [&](const QString &property) {
    QDBusMessage r = call(props, QStringLiteral("Get"), {job, property});
    return r.arguments().value(0).value<QDBusVariant>().variant();
  };

  set(QStringLiteral("txt"), QStringLiteral("内部资料"));
  set(QStringLiteral("DocPath"),
      QString::fromStdString(fs::absolute("../shared/samples").lexically_normal().string()));
  set(QStringLiteral("DocFileName"), QStringLiteral("notice.doc"));
  set(QStringLiteral("DocOutLocation"), QString::fromStdString(out.path()));
  set(QStringLiteral("Callback"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/sink"))));
  EXPECT_EQ(
      call(job, QStringLiteral("PutValue"), {QStringLiteral("标点"), QStringLiteral("1")}).type(),
      QDBusMessage::ReplyMessage);
  EXPECT_EQ(get(QStringLiteral("txt")).toString(), QStringLiteral("内部资料"));
  EXPECT_EQ(get(QStringLiteral("biaodian")).toString(), QStringLiteral("1"));
  EXPECT_EQ(get(QStringLiteral("header")).toString(), QString()) << "never stored: empty";
  EXPECT_EQ(call(job, QStringLiteral("GetValue"), {QStringLiteral("水印文字")})
                .arguments()
                .value(0)
                .toString(),
            QStringLiteral("内部资料"));
  EXPECT_EQ(call(props, QStringLiteral("Set"),
                 {job, QStringLiteral("nosuch"), QVariant::fromValue(QDBusVariant(QString()))})
                .type(),
            QDBusMessage::ErrorMessage);

  QDBusMessage executed = call(job, QStringLiteral("Execute"), {QStringLiteral("0")});
  ASSERT_EQ(executed.type(), QDBusMessage::ReplyMessage) << executed.errorMessage().toStdString();
  ASSERT_TRUE(WaitFor(
      [&] {
        return !recorder.events.empty() && recorder.events.back().rfind("Message|101", 0) == 0;
      },
      30000))
      << recorder.events.size() << " events";
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"Message|0|正在排版|0|0|notice.doc",
                                                       "Message|100|完毕：notice.doc|1|1|",
                                                       "Message|101|处理完毕|0|0|"}));
  EXPECT_TRUE(fs::exists(out / "notice.doc"));

  // Releasing the last object ends the service.
  EXPECT_EQ(call(job, QStringLiteral("Release"), {}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitFor([&] { return !connection.interface()->isServiceRegistered(service).value(); },
                      10000));
}

} // namespace

namespace {

TEST(PagewrightServiceTest, ServiceEndsWhenItsCallerLeaves) {
  if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dbus-daemon is not installed";
  int argc = 1;
  char name[] = "dbus_service_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDir busDir;
  PrivateBus bus(busDir.path());
  ASSERT_TRUE(bus.Running());
  const QString address = QString::fromStdString(bus.Address());
  const QString service = Q(dbus::kServiceName);
  {
    QDBusConnection caller = QDBusConnection::connectToBus(address, "caller");
    QDBusMessage create =
        QDBusMessage::createMethodCall(service, Q(dbus::kFactoryPath), Q(dbus::kFactoryInterface),
                                       QStringLiteral("CreateInstance"));
    QDBusMessage created = caller.call(create, QDBus::Block, 20000);
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    // The job object publishes the interface from the shared definition.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        service, created.arguments().at(0).value<QDBusObjectPath>().path(),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QString xml = caller.call(introspect, QDBus::Block, 20000).arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"biaodian\" type=\"s\"")))
        << xml.toStdString();
    QDBusConnection::disconnectFromBus("caller");
  }
  QDBusConnection watcher = QDBusConnection::connectToBus(address, "watcher");
  EXPECT_TRUE(
      WaitFor([&] { return !watcher.interface()->isServiceRegistered(service).value(); }, 10000));
}

} // namespace
