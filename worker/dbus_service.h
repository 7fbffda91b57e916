#pragma once
// pagewright on the session bus: the factory object hands each caller its own
// clsDoc, published with the job interface and usable by that caller alone;
// notifications go back to the caller's IPagewrightEvents object. A job object ends
// when its caller releases it or leaves the bus (a run under way stops after its
// current document), and the service ends with its last job object.
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

#include <map>
#include <memory>

#include "worker/clsdoc.h"

namespace quillmark::worker {

class SinkLifeline;

class PagewrightService : public QDBusVirtualObject {
public:
  PagewrightService(QDBusConnection connection, clsDoc::Environment environment);
  ~PagewrightService() override;

  // Registers the objects and takes the bus name; false when either fails.
  bool Start();

  QString introspect(const QString &path) const override;
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
  struct Entry {
    std::unique_ptr<clsDoc> doc;
    QString owner; // the unique bus name of the connection that created it
    QString callbackPath;
    std::shared_ptr<SinkLifeline> lifeline; // shared by the sinks stored in it
    bool released = false;
  };

  bool HandleFactory(const QDBusMessage &message);
  bool HandleObject(Entry &entry, const QDBusMessage &message);
  void Release(quint64 id);
  void OwnerGone(const QString &owner);
  void DestroyWhenIdle(quint64 id);
  void QuitIfUnused();

  QDBusConnection connection_;
  clsDoc::Environment environment_;
  QDBusServiceWatcher ownerWatcher_;
  std::map<quint64, Entry> objects_;
  quint64 nextId_ = 1;
  bool everUsed_ = false;
};

} // namespace quillmark::worker
