// pagewright: the worker service. Started on demand by D-Bus activation (or
// directly, from a build tree); serves job objects until the last one is released.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>
#include <memory>

#include "worker/daily_log.h"
#include "worker/dbus_service.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pagewright"));

  // Started by activation, the service belongs on the bus that started it.
  const QString starter = qEnvironmentVariable("DBUS_STARTER_ADDRESS");
  QDBusConnection bus = starter.isEmpty() || qEnvironmentVariable("DBUS_STARTER_BUS_TYPE") !=
                                                 QStringLiteral("session")
                            ? QDBusConnection::sessionBus()
                            : QDBusConnection::connectToBus(starter, QStringLiteral("starter"));
  if (!bus.isConnected()) {
    std::fprintf(stderr, "pagewright: cannot connect to the session bus: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  quillmark::worker::clsDoc::Environment environment;
  environment.startWordProcessor = quillmark::worker::StartEngine;
  environment.log =
      std::make_shared<quillmark::worker::DailyLog>(quillmark::worker::DefaultLogFolder());
  quillmark::worker::PagewrightService service(bus, environment);
  if (!service.Start()) {
    std::fprintf(stderr, "pagewright: cannot take the bus name (is another one running?): %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  return QCoreApplication::exec();
}
