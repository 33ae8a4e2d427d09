// FixSession's worker: the thread that runs the session's io_context, which owns the connection,
// the timers and every delivery to listeners.
#pragma once

#include <orvo/orvo.h>

#include "fix_session.h"

namespace orvo::fix::transport {

class FixSession::Worker : public CThread {
 public:
  explicit Worker(FixSession& session) : session_(session) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() override { Worker::stop(); }

  bool stop() override {
    session_.io_.stop();
    return CThread::stop();
  }
  bool onWorker() const { return isWorkerThread(); }

 protected:
  int run() override { return session_.work(); }

 private:
  FixSession& session_;
};

}  // namespace orvo::fix::transport
