// thread_cache<T>(): one T for the calling thread, made on its first use there and destroyed
// when the thread ends. Internal to the libraries.
//
// MinGW keeps thread_local variables in emulated TLS, whose storage is freed by one thread-exit
// hook while the variables' destructors run from another, in no fixed order: a destructor could
// read freed memory. On Windows the object therefore lives on the heap, held by a fiber-local
// slot whose callback destroys it as the thread ends.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <new>
#endif

namespace orvo::detail {

#ifdef _WIN32
template <typename T>
class ThreadCacheSlot {
 public:
  ThreadCacheSlot() noexcept : index_(FlsAlloc(&ThreadCacheSlot::destroy)) {}
  // Runs the callback for every thread's object still held, before the code it is in goes.
  ~ThreadCacheSlot() {
    if (index_ != FLS_OUT_OF_INDEXES) FlsFree(index_);
  }
  ThreadCacheSlot(const ThreadCacheSlot&) = delete;
  ThreadCacheSlot& operator=(const ThreadCacheSlot&) = delete;

  T& mine() {
    thread_local T* object = nullptr;  // a plain pointer: nothing to destroy at thread exit
    if (object == nullptr) {
      T* made = new T();
      if (index_ == FLS_OUT_OF_INDEXES || !FlsSetValue(index_, made)) {
        delete made;
        throw std::bad_alloc();
      }
      object = made;
    }
    return *object;
  }

 private:
  static void WINAPI destroy(void* object) { delete static_cast<T*>(object); }

  DWORD index_;
};

template <typename T>
T& thread_cache() {
  static ThreadCacheSlot<T> slot;
  return slot.mine();
}
#else
template <typename T>
T& thread_cache() {
  thread_local T object;
  return object;
}
#endif

}  // namespace orvo::detail
