#include "orvo/platform/win32_names.h"
#include "orvo/thread.h"

CThread::CThread(bool manageStopEvent)
    : m_hStopEvent(nullptr), m_hAutoEvent(nullptr), m_bManageStopEvent(manageStopEvent) {
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hAutoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CThread::~CThread() {
  // An owner should have stopped the worker; if not, ask it to end and wait before the events
  // it watches are closed under it.
  if (isActive() && !isWorkerThread()) {
    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
    join(0xFFFFFFFFul);
  }
  if (m_hStopEvent != nullptr && m_bManageStopEvent) {
    CloseHandle(m_hStopEvent);
    m_hStopEvent = nullptr;
  }
  if (m_hAutoEvent != nullptr) {
    CloseHandle(m_hAutoEvent);
    m_hAutoEvent = nullptr;
  }
}

int CThread::run() {
  return 1;
}

bool CThread::start() {
  if (plinth::AThread::isRunning()) return true;
  if (m_rearmPending.exchange(false)) ResetEvent(m_hStopEvent);
  return plinth::AThread::start();
}

bool CThread::stop() {
  if (m_hStopEvent == nullptr) return true;
  SetEvent(m_hStopEvent);
  if (isWorkerThread()) {
    // Waiting here would wait for ourselves; run() returns once it sees the event.
    if (m_bManageStopEvent) m_rearmPending = true;
    return true;
  }
  join(0xFFFFFFFFul);
  if (m_bManageStopEvent) {
    ResetEvent(m_hStopEvent);
    m_rearmPending = false;
  }
  return true;
}

bool CThread::isActive() {
  return plinth::AThread::isRunning();
}

void CThread::sleep(unsigned long milliseconds) {
  Sleep(milliseconds >= INFINITE ? INFINITE : static_cast<DWORD>(milliseconds));
}

void CThread::yield() {
  Sleep(0);
}
