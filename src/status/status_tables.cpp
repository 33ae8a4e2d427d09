// The process-wide tables of GenericSessionStatus: status names and message texts.
#include <cstdlib>
#include <iterator>
#include <new>

#include "common/text.h"
#include "orvo/localization.h"
#include "orvo/status.h"

namespace {

constexpr int kLowestNamedCode = -2;
constexpr const char* kStatusNames[] = {
    "Error",          "Disconnected",  "Ready",      "Connecting", "Sending", "Receiving",
    "Processing",     "Disconnecting", "Logged In",  "Waiting",    "Expired", "Shutdown",
    "Forced relogin", "Connected",     "Logging in", "Attaching",  "Unknown",
};
constexpr int kHighestNamedCode = kLowestNamedCode + static_cast<int>(std::size(kStatusNames)) - 1;
constexpr const char* kUnknownName = kStatusNames[std::size(kStatusNames) - 1];

struct MessageSource {
  unsigned short resourceId;
  const char* defaultText;
};

// Entries 1 to 21 of the message table; entry 0 is always "".
constexpr MessageSource kMessageSources[] = {
    {7001, "Sending request..."},
    {7002, "Communication broken."},
    {7003, "Session expired, login required."},
    {7004, "Request failed."},
    {7005, "Request sent."},
    {7006, "Command failed."},
    {7007, "Restoring connection..."},
    {7008, "Connection restored."},
    {7009, "Connecting to the Server..."},
    {7010, "Failed to connect to the server."},
    {7011, "Login failed."},
    {7012, "Connected to the Server."},
    {7013, "Disconnecting from the Server."},
    {7014, "Session closed."},
    {7015, "Connection not initiated."},
    {7016, "Failed to create async receiver."},
    {7003, "Session expired, login required."},
    {7038, "Gap withing message sequence."},
    {7035, "Extra authorization failed."},
    {7036, "Extra authorization started."},
    {7037, "The session is being reconnecting."},
};
constexpr int kMessageCount = static_cast<int>(std::size(kMessageSources)) + 1;

// Filled and cleared only while no thread reads it; no lock.
char* messageTable[kMessageCount] = {};

}  // namespace

bool GenericSessionStatus::initMessageTable() {
  clearMessageTable();
  bool complete = true;
  for (int code = 0; code < kMessageCount; ++code) {
    try {
      if (code == 0) {
        messageTable[code] = orvo::detail::dupText("");
        continue;
      }
      const MessageSource& source = kMessageSources[code - 1];
      // loadString takes char* for its default but only copies it.
      messageTable[code] = const_cast<char*>(
          CLocalWrapper::loadString(source.resourceId, const_cast<char*>(source.defaultText)));
    } catch (const std::bad_alloc&) {
      // Out of memory: the entry stays empty and the fill reports it.
    }
    complete = complete && messageTable[code] != nullptr;
  }
  return complete;
}

void GenericSessionStatus::clearMessageTable() {
  for (char*& text : messageTable) {
    std::free(text);
    text = nullptr;
  }
}

const char* GenericSessionStatus::getStatusName(int code) {
  // Compared as bounds, never as code + 2, which overflows near the ends of int.
  if (code < kLowestNamedCode || code > kHighestNamedCode) return kUnknownName;
  return kStatusNames[code - kLowestNamedCode];
}

const char* GenericSessionStatus::getStatusMessage(int code) {
  return messageTable[code >= 0 && code < kMessageCount ? code : 0];
}
