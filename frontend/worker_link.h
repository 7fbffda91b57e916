#pragma once
// The front end's link to the worker service pagewright on the session bus: one
// clsDoc object created through the factory, the window's event sink exported for
// its Callback, the job record filled and Execute called for each command. The
// link notices when the worker leaves the bus (a crash, a kill) and creates a fresh
// object for the next command. At shutdown it releases the object and ends the
// worker processes that it started itself, by their process ids.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// moc cannot read the job settings' Chinese enumerators; it needs none of them.
#ifndef Q_MOC_RUN
#include "common/job_settings.h"
#endif

class QDBusServiceWatcher;

namespace quillmark::frontend {

// What the worker tells the window (IPagewrightEvents).
class JobEventHandler {
public:
  virtual ~JobEventHandler() = default;
  virtual void OnMessage(const QString &msgid, const QString &msg, const QString &curDocNum,
                         const QString &allDocNum, const QString &docName) = 0;
  virtual void OnError(qint16 errID, const QString &errMsg) = 0;
  virtual void OnDocumentDone(const QString &fileName, const QString &outputPath, bool written,
                              const QString &reason) = 0;
};

struct JobRequest {
  QString funcID;
  JobValues values;
  QString docPath, docFileName, docOutLocation;
};

class WorkerLink : public QObject {
  Q_OBJECT
public:
  // programFolder is where a pagewright that is not activatable is started from.
  WorkerLink(QDBusConnection bus, QString programFolder, JobEventHandler *handler,
             QObject *parent = nullptr);
  ~WorkerLink() override;

  // Creates the worker object (asynchronously); connected() or unavailable() follows.
  void Connect();
  bool IsConnected() const { return !objectPath_.isEmpty(); }
  const QString &ObjectPath() const { return objectPath_; }
  // This side's unique name on the bus and the path of its event sink.
  QString BusName() const { return bus_.baseService(); }
  const QString &SinkPath() const { return sinkPath_; }
  // The worker processes this link started (by activation or directly) that may
  // still run.
  std::vector<qint64> StartedProcesses() const;

  // Fills the job record and calls Execute. Without a worker object, one is created
  // first. jobFailed() follows when the job cannot be started.
  void StartJob(const JobRequest &job);

  // Releases the object and ends the worker processes this link started that are
  // still running after waitMs.
  void Shutdown(int waitMs = 1500);

signals:
  void connected();
  void unavailable(const QString &reason);
  // The worker left the bus while the link held an object.
  void workerLost();
  void jobFailed(const QString &reason);

private:
  void CreateInstance(bool mayStartWorker);
  void OnCreated(const QString &path);
  void StartWorkerProcess();
  void SendJob(const JobRequest &job);
  void Forget();
  bool NameHasOwner() const;
  QString NameOwner() const;
  std::optional<qint64> OwnerPid(const QString &owner) const;

  QDBusConnection bus_;
  QString programFolder_;
  QObject *sink_;
  QString sinkPath_;
  QString objectPath_;
  QString ownerName_;
  QDBusServiceWatcher *ownerWatcher_ = nullptr;
  QDBusServiceWatcher *startWatcher_ = nullptr;
  std::unique_ptr<QProcess> process_;
  std::vector<qint64> activatedPids_;
  std::optional<JobRequest> pending_;
  bool connecting_ = false;
};

} // namespace quillmark::frontend
