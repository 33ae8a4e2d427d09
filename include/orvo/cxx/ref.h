/// @file
/// orvo::Ref<T>: holds one reference to a reference-counted object (a transport session or an open
/// token) and releases it when it goes.
///
/// Ownership: Ref::adopt takes over the reference an object arrived with (the count of 1 from
/// createSession, openSession, beginOpen, findSession or waitForSession); Ref::share takes a new
/// one with addRef. Copies addRef, moves transfer, destruction and reset() release; detach()
/// hands the reference back to the caller. Standard containers hold Refs as they hold values;
/// they compare and hash by the object's address.
/// Threads: one Ref is used by one thread at a time, like any value; Refs to the same object on
/// different threads are fine (addRef and release are thread-safe).
///
/// Example:
/// @code
///   orvo::Ref<ITransportSession> session =
///       orvo::Ref<ITransportSession>::adopt(provider->openSession(params, &messages, &statuses));
///   session->logon(nullptr);
///   std::vector<orvo::Ref<ITransportSession>> open{session};  // a second reference
///   // both released when session and open go
/// @endcode
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace orvo {

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor): a null holder

  /// Takes over the reference object arrived with; null gives an empty holder.
  static Ref adopt(T* object) noexcept { return Ref(object); }
  /// A reference of its own to object (addRef), which stays the caller's too.
  static Ref share(T* object) noexcept {
    if (object != nullptr) object->addRef();
    return Ref(object);
  }

  Ref(const Ref& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) object_->addRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  /// From a holder of a derived type.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) noexcept  // NOLINT(google-explicit-constructor): as for pointers
      : Ref(share(other.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept  // NOLINT(google-explicit-constructor): as for pointers
      : object_(other.detach()) {}

  Ref& operator=(Ref other) noexcept {
    swap(other);
    return *this;
  }
  ~Ref() { reset(); }

  /// Releases the reference held, if any; the holder is empty afterwards.
  void reset() noexcept {
    if (T* object = std::exchange(object_, nullptr)) object->release();
  }
  /// Gives the reference to the caller, who releases it; the holder is empty afterwards.
  [[nodiscard]] T* detach() noexcept { return std::exchange(object_, nullptr); }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit Ref(T* object) noexcept : object_(object) {}

  T* object_ = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const Ref<T>& a, const Ref<U>& b) noexcept {
  return a.get() != b.get();
}
template <class T, class U>
bool operator<(const Ref<T>& a, const Ref<U>& b) noexcept {
  return std::less<const void*>()(a.get(), b.get());
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const Ref<T>& a, std::nullptr_t) noexcept {
  return a.get() != nullptr;
}

template <class T>
void swap(Ref<T>& a, Ref<T>& b) noexcept {
  a.swap(b);
}

/// Ref<T>::adopt with the type deduced: orvo::adopt(provider->createSession(params)).
template <class T>
Ref<T> adopt(T* object) noexcept {
  return Ref<T>::adopt(object);
}

}  // namespace orvo

/// @cond STD_SPECIALISATIONS
template <class T>
struct std::hash<orvo::Ref<T>> {
  std::size_t operator()(const orvo::Ref<T>& ref) const noexcept {
    return std::hash<T*>()(ref.get());
  }
};
/// @endcond
