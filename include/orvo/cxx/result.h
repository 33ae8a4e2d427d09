/// @file
/// Running a library call and receiving what it throws as a value, so that nobody deletes by hand.
///
/// The library throws in four forms: a pointer to a new GenericException (nearly everything), a
/// pointer to a new AssertExceptionKV (UniversalFieldGroupList::put), the integer 1 (certificate
/// signing) and std::runtime_error by value (IMDEngine::setDigest). orvo::attempt(call) runs call
/// and returns an orvo::Result holding either call's value or an orvo::Failure that owns what was
/// thrown; orvo::catchException(call) returns just the GenericException, owned, or null. Anything
/// else (std::bad_alloc, say) passes through.
///
/// Ownership: a Failure owns the exception object it holds and deletes it; releaseException()
/// hands a GenericException over as a std::unique_ptr. A Result owns its value.
/// Threads: values like any other; one thread at a time per object.
///
/// Example:
/// @code
///   orvo::Result<void> logon = orvo::attempt([&] { session->logon(nullptr); });
///   if (!logon) std::printf("refused: %s\n", logon.failure().message().c_str());
/// @endcode
///
/// @code
///   if (std::unique_ptr<GenericException> e = orvo::catchException([&] { params.setUrl(url, false,
///   nullptr); }))
///     std::printf("bad URL: %s\n", e->getMessage());
/// @endcode
///
/// @code
///   auto reply = orvo::attempt([&] { return std::unique_ptr<IMessage>(session->request(q, 0)); });
///   IMessage& answer = *reply.value();  // throws orvo::CallFailed when the request failed
/// @endcode
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "orvo/exceptions.h"
#include "orvo/message.h"

namespace orvo {

/// What a library call threw, owned.
class Failure {
 public:
  enum class Kind {
    kException,     ///< a GenericException (or derived) pointer
    kAssertion,     ///< an AssertExceptionKV pointer
    kCode,          ///< an int (certificate signing throws 1)
    kRuntimeError,  ///< a std::runtime_error (the digest engine)
  };

  static Failure fromException(GenericException* exception) noexcept {
    Failure failure(Kind::kException);
    failure.exception_.reset(exception);
    return failure;
  }
  static Failure fromAssertion(AssertExceptionKV* assertion) noexcept {
    Failure failure(Kind::kAssertion);
    failure.assertion_.reset(assertion);
    return failure;
  }
  static Failure fromCode(int code) noexcept {
    Failure failure(Kind::kCode);
    failure.code_ = code;
    return failure;
  }
  static Failure fromRuntimeError(const std::runtime_error& error) {
    Failure failure(Kind::kRuntimeError);
    failure.what_ = error.what();
    return failure;
  }

  Kind kind() const noexcept { return kind_; }
  /// The GenericException thrown, still owned by the failure; null for the other forms or once
  /// released.
  GenericException* exception() const noexcept { return exception_.get(); }
  /// Hands the GenericException over; the failure keeps its kind, code and message.
  std::unique_ptr<GenericException> releaseException() noexcept {
    if (exception_) {
      code_ = exception_->getErrorCode();
      what_ = text(exception_->getMessage());
    }
    return std::move(exception_);
  }
  /// The exception's code, the integer thrown, or -1.
  int code() const noexcept { return exception_ ? exception_->getErrorCode() : code_; }
  /// The exception's message, the runtime error's what(), or a description of the form.
  std::string message() const {
    if (exception_) return text(exception_->getMessage());
    switch (kind_) {
      case Kind::kAssertion:
        return "a group of a foreign implementation was refused (AssertExceptionKV)";
      case Kind::kCode:
        return "failed with code " + std::to_string(code_);
      default:
        return what_;
    }
  }

 private:
  explicit Failure(Kind kind) noexcept : kind_(kind) {}
  static std::string text(const char* t) { return t != nullptr ? t : ""; }

  Kind kind_;
  std::unique_ptr<GenericException> exception_;
  std::unique_ptr<AssertExceptionKV> assertion_;
  int code_ = -1;
  std::string what_;
};

/// Thrown by Result::value() when the call failed; holds the failure.
class CallFailed : public std::runtime_error {
 public:
  explicit CallFailed(std::shared_ptr<const Failure> failure)
      : std::runtime_error(failure->message()), failure_(std::move(failure)) {}
  const Failure& failure() const noexcept { return *failure_; }

 private:
  std::shared_ptr<const Failure> failure_;  ///< shared: exceptions are copied when thrown
};

/// A call's value, or what it threw.
template <class T>
class Result {
  static_assert(!std::is_reference_v<T>, "a Result holds values; return a pointer instead");
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  /// A success: Result<T>(std::in_place, value), or Result<void>(std::in_place).
  template <class... Args>
  explicit Result(std::in_place_t /*tag*/, Args&&... value)
      : state_(std::in_place_index<0>, std::forward<Args>(value)...) {}
  /*implicit*/ Result(Failure failure)  // NOLINT(google-explicit-constructor): a failed call
      : state_(std::in_place_index<1>, std::make_shared<Failure>(std::move(failure))) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  /// The value; throws CallFailed (a std::runtime_error) when the call failed.
  decltype(auto) value() & {
    requireValue();
    if constexpr (!std::is_void_v<T>) return (std::get<0>(state_));
  }
  decltype(auto) value() && {
    requireValue();
    if constexpr (!std::is_void_v<T>) return T(std::move(std::get<0>(state_)));
  }
  /// The value, or fallback when the call failed.
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  U valueOr(U fallback) && {
    return ok() ? std::move(std::get<0>(state_)) : std::move(fallback);
  }
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  U* operator->() {
    return &value();
  }

  /// What the call threw. Requires: !ok().
  Failure& failure() { return *std::get<1>(state_); }
  const Failure& failure() const { return *std::get<1>(state_); }

 private:
  void requireValue() const {
    if (!ok()) throw CallFailed(std::get<1>(state_));
  }

  std::variant<Stored, std::shared_ptr<Failure>> state_;  ///< shared with a CallFailed thrown
};

/// Runs call() and returns its value, or the Failure for what it threw in one of the library's
/// four forms.
template <class Call>
auto attempt(Call&& call) -> Result<std::invoke_result_t<Call&>> {
  using Value = std::invoke_result_t<Call&>;
  try {
    if constexpr (std::is_void_v<Value>) {
      call();
      return Result<void>(std::in_place);
    } else {
      return Result<Value>(std::in_place, call());
    }
  } catch (GenericException* e) {
    return Failure::fromException(e);
  } catch (AssertExceptionKV* e) {
    return Failure::fromAssertion(e);
  } catch (int code) {
    return Failure::fromCode(code);
  } catch (const std::runtime_error& e) {
    return Failure::fromRuntimeError(e);
  }
}

/// Runs call() and returns the GenericException it threw, owned, or null when it threw none.
/// The other forms pass through.
template <class Call>
std::unique_ptr<GenericException> catchException(Call&& call) {
  try {
    call();
  } catch (GenericException* e) {
    return std::unique_ptr<GenericException>(e);
  }
  return nullptr;
}

}  // namespace orvo
