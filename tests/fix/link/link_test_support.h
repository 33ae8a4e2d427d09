// What the connection layer's tests share: running a write-and-read exchange over a link, bounded
// in time, and catching exactly the exception class a failure should have.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "asio/io_context.hpp"
#include "link/link.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link::testing {

/// Writes text, then reads until done(received) is true, the stream ends, or 5 s pass; then closes
/// the link (unless keepOpen, and the exchange went through) and returns what was received.
std::string exchange(asio::io_context& io, Link& link, const std::string& text,
                     const std::function<bool(const std::string&)>& done, bool keepOpen = false);

/// exchange() until as many bytes came back as were sent.
std::string echo(asio::io_context& io, Link& link, const std::string& text);

/// A FIX 4.4 Logon from CLIENT to SERVER, MsgSeqNum 1, sent now, asking for a sequence reset.
std::string logonMessage();

/// exchange() of a FIX Logon until the answer's Logon (35=A) is in.
std::string logOn(asio::io_context& io, Link& link);

/// Runs f, expecting it to throw exactly an E*; returns it (null after a test failure).
template <class E, class F>
std::unique_ptr<E> failureOf(F f) {
  try {
    f();
  } catch (E* e) {
    return std::unique_ptr<E>(e);
  } catch (GenericException* e) {
    std::unique_ptr<GenericException> owned(e);
    ADD_FAILURE() << "another exception: " << e->getMessage();
    return nullptr;
  }
  ADD_FAILURE() << "nothing thrown";
  return nullptr;
}

/// The failure's message, or "" when there is none.
template <class E>
std::string messageOf(const std::unique_ptr<E>& e) {
  return e ? e->getMessage() : "";
}

}  // namespace orvo::fix::link::testing
