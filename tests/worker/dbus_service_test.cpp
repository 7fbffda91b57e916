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
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/dbus_interface.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using quillmark::testing::PrivateBus;
using quillmark::testing::TempDir;
using quillmark::testing::WriteBytes;

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString Q(const std::string &s) { return Q(std::string_view(s)); }

const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// The caller's IPagewrightEvents object: records each call and answers it, unless
// `hold` asks to keep it unanswered (as a modal box does) in `held`. Declared before
// the Client that publishes it, so that it outlives the connection.
class EventsRecorder : public QDBusVirtualObject {
public:
  std::vector<std::string> events;
  bool keepEvents = true; // a long job only counts
  int messages100 = 0, messages101 = 0, documentsDone = 0, total = 0;
  std::string last100;
  bool knowsDocumentDone = true; // else it is left to the bus as an unknown method
  std::function<bool(const QDBusMessage &)> hold;
  std::vector<QDBusMessage> held;

  QString introspect(const QString &) const override {
    return QString::fromStdString(dbus::EventsInterfaceXml());
  }
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.interface() != Q(dbus::kEventsInterface))
      return false;
    if (!knowsDocumentDone && message.member() == QStringLiteral("DocumentDone"))
      return false;
    std::string line = message.member().toStdString();
    for (const QVariant &arg : message.arguments())
      line += "|" + arg.toString().toStdString();
    ++total;
    if (line.rfind("Message|100|", 0) == 0) {
      ++messages100;
      last100 = line;
    } else if (line.rfind("Message|101|", 0) == 0) {
      ++messages101;
    } else if (line.rfind("DocumentDone|", 0) == 0) {
      ++documentsDone;
    }
    if (keepEvents)
      events.push_back(line);
    if (hold && hold(message)) {
      message.setDelayedReply(true);
      held.push_back(message);
      return true;
    }
    if (message.isReplyRequired())
      connection.send(message.createReply());
    return true;
  }
  void Reset() {
    events.clear();
    messages100 = messages101 = documentsDone = total = 0;
    last100.clear();
  }
};

// Serves this process's calls until done() or ms have passed. (processEvents with a
// time limit does not wait for events, it spins, and would starve the service.)
template <typename Predicate> bool WaitFor(Predicate done, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake; // the clock is looked at whenever it ticks
  wake.start(50);
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// A process that has ended (gone, or a zombie its parent has not collected yet).
bool ProcessEnded(uint pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text))
    return true;
  std::string::size_type paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// One connection to the private bus, with the calls a caller of the service makes.
class Client {
public:
  Client(const std::string &address, const QString &name)
      : name_(name), connection_(QDBusConnection::connectToBus(Q(address), name)) {}
  ~Client() { Leave(); }
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  QDBusConnection &Connection() { return connection_; }
  // Closes the connection (the bus closes it only when no handle to it is left).
  void Leave() {
    if (left_)
      return;
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name_);
    left_ = true;
  }

  // A new job object of this connection; empty when creation failed.
  QString Create() {
    QDBusMessage created = Call(Q(dbus::kFactoryPath), Q(dbus::kFactoryInterface),
                                QStringLiteral("CreateInstance"), {});
    EXPECT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    return created.arguments().value(0).value<QDBusObjectPath>().path();
  }
  QDBusMessage Call(const QString &object, const QString &interface, const QString &member,
                    const QList<QVariant> &args) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(Q(dbus::kServiceName), object, interface, member);
    m.setArguments(args);
    return connection_.call(m, QDBus::Block, 20000);
  }
  QDBusMessage Job(const QString &object, const QString &member, const QList<QVariant> &args) {
    return Call(object, Q(dbus::kJobInterface), member, args);
  }
  QDBusMessage Set(const QString &object, const QString &property, const QVariant &value) {
    return Call(object, kProps, QStringLiteral("Set"),
                {Q(dbus::kJobInterface), property, QVariant::fromValue(QDBusVariant(value))});
  }
  QVariant Get(const QString &object, const QString &property) {
    QDBusMessage r =
        Call(object, kProps, QStringLiteral("Get"), {Q(dbus::kJobInterface), property});
    return r.arguments().value(0).value<QDBusVariant>().variant();
  }
  // Stores the values of a job; every Set must succeed.
  void Prepare(const QString &object, const std::string &docPath, const std::string &fileNames,
               const std::string &out, const QString &sink) {
    const std::pair<QString, QVariant> values[] = {
        {QStringLiteral("DocPath"), Q(docPath)},
        {QStringLiteral("DocFileName"), Q(fileNames)},
        {QStringLiteral("DocOutLocation"), Q(out)},
        {QStringLiteral("Callback"), QVariant::fromValue(QDBusObjectPath(sink))}};
    for (const auto &[property, value] : values) {
      QDBusMessage r = Set(object, property, value);
      EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
          << property.toStdString() << ": " << r.errorMessage().toStdString();
    }
  }

private:
  QString name_;
  QDBusConnection connection_;
  bool left_ = false;
};

// Each test has its own application object, private bus and activated service.
class PagewrightServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "dbus-daemon is not installed";
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    bus_ = std::make_unique<PrivateBus>(busDir_.path());
    ASSERT_TRUE(bus_->Running());
  }
  void TearDown() override {
    bus_.reset();
    app_.reset();
  }
  const std::string &Address() const { return bus_->Address(); }
  void StopBus() { bus_.reset(); }
  bool ServiceGone(QDBusConnection &watcher, int ms) {
    return WaitFor(
        [&] { return !watcher.interface()->isServiceRegistered(Q(dbus::kServiceName)).value(); },
        ms);
  }

  TempDir busDir_;

private:
  static inline int argc_ = 1;
  static inline char name_[] = "dbus_service_test";
  static inline char *argv_[] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(PagewrightServiceTest, ActivatedJobObjectRunsAJobAndReportsBack) {
  const std::string sample = "../shared/samples/notice.doc";
  if (!fs::exists(sample))
    GTEST_SKIP() << sample << " is missing";
  TempDir out;
  EventsRecorder recorder;
  Client client(Address(), QStringLiteral("test"));
  ASSERT_TRUE(client.Connection().isConnected());
  ASSERT_TRUE(client.Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));

  const QString object = client.Create();
  ASSERT_TRUE(object.startsWith(Q(dbus::kObjectPathPrefix))) << object.toStdString();
  auto set = [&](const QString &property, const QVariant &value) {
    QDBusMessage r = client.Set(object, property, value);
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << property.toStdString() << ": " << r.errorMessage().toStdString();
  };
  auto get = [&](const QString &property) { return client.Get(object, property); };

  set(QStringLiteral("txt"), QStringLiteral("内部资料"));
  set(QStringLiteral("DocPath"),
      QString::fromStdString(fs::absolute("../shared/samples").lexically_normal().string()));
  set(QStringLiteral("DocFileName"), QStringLiteral("notice.doc"));
  set(QStringLiteral("DocOutLocation"), QString::fromStdString(out.path()));
  set(QStringLiteral("Callback"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/sink"))));
  EXPECT_EQ(
      client.Job(object, QStringLiteral("PutValue"), {QStringLiteral("标点"), QStringLiteral("1")})
          .type(),
      QDBusMessage::ReplyMessage);
  EXPECT_EQ(get(QStringLiteral("txt")).toString(), QStringLiteral("内部资料"));
  EXPECT_EQ(get(QStringLiteral("biaodian")).toString(), QStringLiteral("1"));
  EXPECT_EQ(get(QStringLiteral("header")).toString(), QString()) << "never stored: empty";
  EXPECT_EQ(client.Job(object, QStringLiteral("GetValue"), {QStringLiteral("水印文字")})
                .arguments()
                .value(0)
                .toString(),
            QStringLiteral("内部资料"));
  EXPECT_EQ(client.Set(object, QStringLiteral("nosuch"), QString()).type(),
            QDBusMessage::ErrorMessage);

  QDBusMessage executed = client.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")});
  ASSERT_EQ(executed.type(), QDBusMessage::ReplyMessage) << executed.errorMessage().toStdString();
  ASSERT_TRUE(WaitFor([&] { return recorder.messages101 > 0; }, 30000))
      << recorder.events.size() << " events";
  const std::string written = out.path() + "/notice.doc";
  ASSERT_EQ(recorder.events.size(), 4u);
  // The outcome's reason names the steps that this job's unset values skipped; the
  // rest of the events are compared without it.
  recorder.events[2].resize(
      std::min<size_t>(recorder.events[2].size(), recorder.events[2].find("|true|") + 6));
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{
                "Message|0|正在排版|0|0|notice.doc", "Message|100|完毕：notice.doc|1|1|",
                "DocumentDone|notice.doc|" + written + "|true|", "Message|101|处理完毕|0|0|"}));
  EXPECT_TRUE(fs::exists(written));

  // Releasing the last object ends the service.
  EXPECT_EQ(client.Job(object, QStringLiteral("Release"), {}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(ServiceGone(client.Connection(), 10000));
}

TEST_F(PagewrightServiceTest, ServiceEndsWhenItsCallerLeaves) {
  {
    Client caller(Address(), QStringLiteral("caller"));
    const QString object = caller.Create();
    ASSERT_FALSE(object.isEmpty());
    // The job object publishes the interface from the shared definition.
    QString xml = caller
                      .Call(object, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                            QStringLiteral("Introspect"), {})
                      .arguments()
                      .value(0)
                      .toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"biaodian\" type=\"s\"")))
        << xml.toStdString();
  }
  Client watcher(Address(), QStringLiteral("watcher"));
  EXPECT_TRUE(ServiceGone(watcher.Connection(), 10000));
}

// Each outcome reaches the caller: written or not, where, and why not.
TEST_F(PagewrightServiceTest, DocumentDoneTellsEachDocumentsOutcome) {
  TempDir in, out;
  WriteBytes(in / "good.txt", "通知\n各单位：请按时参加。\n");
  EventsRecorder recorder;
  Client client(Address(), QStringLiteral("client"));
  ASSERT_TRUE(client.Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));
  const QString object = client.Create();
  client.Prepare(object, in.path(), "missing.doc,good.txt,../escape.doc", out.path(),
                 QStringLiteral("/sink"));
  ASSERT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([&] { return recorder.messages101 > 0; }, 30000));

  std::vector<std::string> done;
  for (const std::string &e : recorder.events)
    if (e.rfind("DocumentDone|", 0) == 0)
      done.push_back(e);
  ASSERT_EQ(done.size(), 3u);
  struct Expected {
    std::string prefix;
    bool written;
  } expected[] = {{"DocumentDone|missing.doc|" + out.path() + "/missing.doc|false|", false},
                  {"DocumentDone|good.txt|" + out.path() + "/good.doc|true|", true},
                  {"DocumentDone|../escape.doc|", false}};
  for (size_t i = 0; i < done.size(); ++i) {
    SCOPED_TRACE(done[i]);
    EXPECT_EQ(done[i].rfind(expected[i].prefix, 0), 0u);
    if (expected[i].written)
      // Written, with the steps it skipped: the job never stored a paper size.
      EXPECT_NE(done[i].find("ApplyPageSetup stopped: 纸张大小 \"\" is not a number"),
                std::string::npos);
    else
      EXPECT_GT(done[i].size(), done[i].rfind('|') + 1) << "a reason when not written";
  }
  EXPECT_TRUE(fs::exists(out / "good.doc"));
  // Each outcome follows its own "100" and precedes the next document's "0".
  auto at = [&](const std::string &prefix) {
    for (size_t i = 0; i < recorder.events.size(); ++i)
      if (recorder.events[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(at("DocumentDone|missing.doc"), at("Message|100|完毕：missing.doc") + 1);
  EXPECT_EQ(at("Message|0|正在排版|0|0|good.txt"), at("DocumentDone|missing.doc") + 1);
  EXPECT_EQ(at("Message|101"), static_cast<int>(recorder.events.size()) - 1);

  // A caller that does not implement DocumentDone gets every other event as before.
  std::vector<std::string> others;
  for (const std::string &e : recorder.events)
    if (e.rfind("DocumentDone|", 0) != 0)
      others.push_back(e);
  recorder.Reset();
  recorder.knowsDocumentDone = false;
  ASSERT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([&] { return recorder.messages101 > 0; }, 30000));
  EXPECT_EQ(recorder.events, others);
}

// A second connection on the bus can see the object but not use it.
TEST_F(PagewrightServiceTest, OnlyTheCreatorUsesItsJobObject) {
  TempDir in, out;
  WriteBytes(in / "a.txt", "正文\n");
  EventsRecorder ownerSink, strangerSink;
  Client owner(Address(), QStringLiteral("owner")), stranger(Address(), QStringLiteral("stranger"));
  ASSERT_TRUE(owner.Connection().registerVirtualObject(QStringLiteral("/sink"), &ownerSink));
  ASSERT_TRUE(stranger.Connection().registerVirtualObject(QStringLiteral("/sink"), &strangerSink));
  const QString object = owner.Create();
  owner.Prepare(object, in.path(), "a.txt", out.path(), QStringLiteral("/sink"));

  const QString job = Q(dbus::kJobInterface);
  const QString elsewhere = QString::fromStdString(in.path());
  struct Attempt {
    const char *what;
    QString interface, member;
    QList<QVariant> args;
  } attempts[] = {
      {"Get", kProps, QStringLiteral("Get"), {job, QStringLiteral("DocPath")}},
      {"GetAll", kProps, QStringLiteral("GetAll"), {job}},
      {"Set DocOutLocation",
       kProps,
       QStringLiteral("Set"),
       {job, QStringLiteral("DocOutLocation"), QVariant::fromValue(QDBusVariant(elsewhere))}},
      {"Set Callback",
       kProps,
       QStringLiteral("Set"),
       {job, QStringLiteral("Callback"),
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/sink"))))}},
      {"Execute", job, QStringLiteral("Execute"), {QStringLiteral("0")}},
      {"GetValue", job, QStringLiteral("GetValue"), {QStringLiteral("页眉")}},
      {"PutValue", job, QStringLiteral("PutValue"), {QStringLiteral("页眉"), QStringLiteral("x")}},
      {"Release", job, QStringLiteral("Release"), {}},
  };
  for (const Attempt &a : attempts) {
    SCOPED_TRACE(a.what);
    QDBusMessage r = stranger.Call(object, a.interface, a.member, a.args);
    EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(r.errorName(), kAccessDenied) << r.errorMessage().toStdString();
  }
  // Looking at the interface stays open.
  EXPECT_EQ(stranger
                .Call(object, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                      QStringLiteral("Introspect"), {})
                .type(),
            QDBusMessage::ReplyMessage);

  // The owner's object is as it left it, and works.
  EXPECT_EQ(owner.Get(object, QStringLiteral("DocOutLocation")).toString(), Q(out.path()));
  EXPECT_EQ(owner.Job(object, QStringLiteral("GetValue"), {QStringLiteral("页眉")})
                .arguments()
                .value(0)
                .toString(),
            QString());
  ASSERT_EQ(owner.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([&] { return ownerSink.messages101 > 0; }, 30000));
  EXPECT_EQ(ownerSink.messages100, 1);
  EXPECT_EQ(strangerSink.total, 0);
  EXPECT_TRUE(fs::exists(out / "a.doc"));
  EXPECT_EQ(owner.Job(object, QStringLiteral("Release"), {}).type(), QDBusMessage::ReplyMessage);
}

// Execute refuses what it cannot run, and the job armed before stays armed.
TEST_F(PagewrightServiceTest, ExecuteRefusesAnUnknownIdentifier) {
  TempDir in, out;
  WriteBytes(in / "a.txt", "正文\n");
  EventsRecorder recorder;
  Client client(Address(), QStringLiteral("client"));
  ASSERT_TRUE(client.Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));
  const QString object = client.Create();
  client.Prepare(object, in.path(), "a.txt", out.path(), QStringLiteral("/sink"));

  for (const char *id : {"", "zihao", "ZIHAO", "yemei", " 0", "1", "101", "RunFull"}) {
    SCOPED_TRACE(std::string("\"") + id + "\"");
    QDBusMessage r = client.Job(object, QStringLiteral("Execute"), {QString::fromUtf8(id)});
    ASSERT_EQ(r.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(r.errorName(), QStringLiteral("org.quillmark.Pagewright.Error.UnknownFunction"));
    EXPECT_TRUE(r.errorMessage().contains(QStringLiteral("\"") + QString::fromUtf8(id) +
                                          QStringLiteral("\"")))
        << r.errorMessage().toStdString();
  }
  WaitFor([] { return false; }, 400);
  EXPECT_EQ(recorder.total, 0) << "nothing was armed";

  // A valid identifier followed at once by an unknown one still runs the first.
  ASSERT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("ZiHao")}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("zihao")}).type(),
            QDBusMessage::ErrorMessage);
  ASSERT_TRUE(WaitFor([&] { return recorder.messages101 > 0; }, 30000));
  EXPECT_EQ(recorder.messages100, 1);
  EXPECT_TRUE(fs::exists(out / "a.doc"));
}

// A caller may hold an event for as long as it likes (a box the user has not
// closed); when it leaves the bus or lets its object go instead, the job stops
// after the current document, nothing more is sent, and the service ends.
TEST_F(PagewrightServiceTest, HeldEventEndsWithTheCaller) {
  enum class Then { Answers, Leaves, Releases };
  for (Then then : {Then::Answers, Then::Leaves, Then::Releases}) {
    SCOPED_TRACE(static_cast<int>(then));
    TempDir in, out;
    std::string names;
    for (int i = 1; i <= 50; ++i) {
      const std::string name = "d" + std::to_string(i) + ".txt";
      WriteBytes(in / name, "第" + std::to_string(i) + "份\n");
      names += (i > 1 ? "," : "") + name;
    }
    EventsRecorder recorder;
    auto client = std::make_unique<Client>(Address(), QStringLiteral("client"));
    Client watcher(Address(), QStringLiteral("watcher"));
    recorder.hold = [](const QDBusMessage &m) {
      return m.member() == QStringLiteral("Message") &&
             m.arguments().value(0).toString() == QStringLiteral("100") &&
             m.arguments().value(2).toString() == QStringLiteral("3");
    };
    ASSERT_TRUE(client->Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));
    const QString object = client->Create();
    const uint pid = watcher.Connection().interface()->servicePid(Q(dbus::kServiceName)).value();
    ASSERT_GT(pid, 0u);
    client->Prepare(object, in.path(), names, out.path(), QStringLiteral("/sink"));
    ASSERT_EQ(client->Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return !recorder.held.empty(); }, 30000));
    // Held well past the time a reply normally takes: the service keeps waiting
    // and keeps serving calls meanwhile.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(recorder.held.size(), 1u);
    EXPECT_EQ(client->Get(object, QStringLiteral("DocFileName")).toString(), Q(names));
    const int before = recorder.total;

    if (then == Then::Answers) {
      client->Connection().send(recorder.held.front().createReply());
      ASSERT_TRUE(WaitFor([&] { return recorder.messages101 > 0; }, 30000));
      EXPECT_EQ(recorder.messages100, 50);
      EXPECT_EQ(recorder.documentsDone, 50);
      EXPECT_TRUE(fs::exists(out / "d50.doc"));
      EXPECT_EQ(client->Job(object, QStringLiteral("Release"), {}).type(),
                QDBusMessage::ReplyMessage);
    } else if (then == Then::Leaves) {
      client->Leave();
    } else {
      EXPECT_EQ(client->Job(object, QStringLiteral("Release"), {}).type(),
                QDBusMessage::ReplyMessage);
    }
    EXPECT_TRUE(ServiceGone(watcher.Connection(), 10000));
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(pid); }, 10000)) << "pid " << pid;
    if (then != Then::Answers) {
      WaitFor([] { return false; }, 200);
      EXPECT_EQ(recorder.total, before) << "no event after the caller went";
      EXPECT_EQ(recorder.messages101, 0);
      EXPECT_FALSE(fs::exists(out / "d5.doc")) << "the job stopped after the current document";
    }
    client.reset();
  }
}

// Without its bus the service has no caller left, whatever it was doing.
TEST_F(PagewrightServiceTest, ServiceEndsWithItsBus) {
  TempDir in, out;
  WriteBytes(in / "a.txt", "正文\n");
  EventsRecorder recorder;
  Client client(Address(), QStringLiteral("client"));
  recorder.hold = [](const QDBusMessage &) { return true; };
  ASSERT_TRUE(client.Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));
  const QString object = client.Create();
  const uint pid = client.Connection().interface()->servicePid(Q(dbus::kServiceName)).value();
  ASSERT_GT(pid, 0u);
  client.Prepare(object, in.path(), "a.txt,b.txt", out.path(), QStringLiteral("/sink"));
  ASSERT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([&] { return !recorder.held.empty(); }, 30000));
  StopBus();
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(pid); }, 15000)) << "pid " << pid;
}

// Many short documents in a row give the event calls every chance to race their
// replies; each job must still reach its end. QM_SERVICE_JOB_REPEAT lowers the
// number of jobs (for slow builds such as the sanitizer one).
TEST_F(PagewrightServiceTest, LongJobsAlwaysComplete) {
  constexpr int kDocuments = 20000;
  int repeat = 20;
  if (const char *env = std::getenv("QM_SERVICE_JOB_REPEAT"); env && std::atoi(env) > 0)
    repeat = std::atoi(env);
  TempDir in, out;
  // Mostly names that do not exist (the events are what count here), and a few
  // real documents that are formatted and written.
  std::string names;
  int present = 0;
  for (int i = 1; i <= kDocuments; ++i) {
    std::string name = "n" + std::to_string(i) + ".txt";
    if (i % 2000 == 0) {
      WriteBytes(in / name, "正文\n");
      ++present;
    }
    names += (i > 1 ? "," : "") + name;
  }
  EventsRecorder recorder;
  Client client(Address(), QStringLiteral("client"));
  recorder.keepEvents = false;
  ASSERT_TRUE(client.Connection().registerVirtualObject(QStringLiteral("/sink"), &recorder));
  const QString object = client.Create();
  client.Prepare(object, in.path(), names, out.path(), QStringLiteral("/sink"));

  QElapsedTimer all;
  all.start();
  int completed = 0;
  for (int run = 1; run <= repeat; ++run) {
    recorder.Reset();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(client.Job(object, QStringLiteral("Execute"), {QStringLiteral("0")}).type(),
              QDBusMessage::ReplyMessage);
    // A hang shows as events that stop coming.
    int seen = -1;
    while (recorder.messages101 == 0 && seen != recorder.total) {
      seen = recorder.total;
      WaitFor([&] { return recorder.messages101 > 0 || recorder.total != seen; }, 15000);
    }
    ASSERT_EQ(recorder.messages101, 1)
        << "job " << run << " stopped after " << recorder.messages100 << " documents (" << completed
        << " of " << repeat << " complete)";
    ++completed;
    EXPECT_EQ(recorder.messages100, kDocuments);
    EXPECT_EQ(recorder.documentsDone, kDocuments);
    EXPECT_EQ(recorder.last100, "Message|100|完毕：n20000.txt|20000|20000|");
    std::printf("job %d: %d documents in %.1f s\n", run, kDocuments, clock.elapsed() / 1000.0);
    std::fflush(stdout);
  }
  std::printf("%d of %d jobs complete, %.1f s each on average\n", completed, repeat,
              all.elapsed() / 1000.0 / repeat);
  EXPECT_TRUE(fs::exists(out / "n20000.doc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), present);
  EXPECT_EQ(client.Job(object, QStringLiteral("Release"), {}).type(), QDBusMessage::ReplyMessage);
}

} // namespace
