// The C interface's results, error texts, version and dictionary look-ups.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "c/c_handles.h"
#include "orvo/exceptions.h"
#include "orvo/localization.h"
#include "orvo/version.h"

namespace orvo::c {
namespace {

thread_local std::string last_error;

int kind_result(fix::ClientErrorKind kind) {
  switch (kind) {
    case fix::ClientErrorKind::settings:
      return ORVO_ERROR_SETTINGS;
    case fix::ClientErrorKind::no_transport:
      return ORVO_ERROR_NO_TRANSPORT;
    case fix::ClientErrorKind::communication:
      return ORVO_ERROR_COMMUNICATION;
    case fix::ClientErrorKind::authentication:
      return ORVO_ERROR_AUTHENTICATION;
    case fix::ClientErrorKind::timeout:
      return ORVO_ERROR_TIMEOUT;
    case fix::ClientErrorKind::not_logged_on:
      return ORVO_ERROR_NOT_LOGGED_ON;
    case fix::ClientErrorKind::invalid_message:
      return ORVO_ERROR_INVALID_MESSAGE;
    case fix::ClientErrorKind::refused:
      return ORVO_ERROR_REFUSED;
  }
  return ORVO_ERROR_INTERNAL;
}

// Records text without throwing: with no memory left, a fixed sentence stands in.
int record(int result, const char* text) noexcept {
  try {
    last_error = text != nullptr && *text != '\0' ? text : "failed";
  } catch (...) {
    last_error.clear();  // a cleared string keeps its capacity: nothing to throw
  }
  return result;
}

}  // namespace

int fail(int result, const std::string& why) {
  return record(result, why.c_str());
}

int caught() noexcept {
  try {
    throw;
  } catch (const fix::ClientError& e) {
    return record(kind_result(e.kind()), e.what());
  } catch (GenericException* e) {
    const int result = record(ORVO_ERROR_INTERNAL, e != nullptr ? e->getMessage() : nullptr);
    delete e;
    return result;
  } catch (AssertExceptionKV* e) {
    delete e;
    return record(ORVO_ERROR_INTERNAL, "a message held a group of a foreign implementation");
  } catch (CLangException* e) {
    const int result = record(ORVO_ERROR_INTERNAL, e != nullptr ? e->getMessage() : nullptr);
    delete e;
    return result;
  } catch (int code) {
    char text[48];
    std::snprintf(text, sizeof text, "the library failed with code %d", code);
    return record(ORVO_ERROR_INTERNAL, text);
  } catch (const std::bad_alloc&) {
    return record(ORVO_ERROR_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return record(ORVO_ERROR_INTERNAL, e.what());
  } catch (...) {
    return record(ORVO_ERROR_INTERNAL, "the library failed with an unknown exception");
  }
}

const fix::Dictionary* dialect(const char* name) noexcept {
  if (name == nullptr || std::strcmp(name, "FIX.4.4") == 0) return &fix::Dictionary::fix44();
  if (std::strcmp(name, "FIX.4.2") == 0) return &fix::Dictionary::fix42();
  if (std::strcmp(name, "FIX.5.0SP2") == 0) return &fix::Dictionary::fix50sp2();
  return nullptr;
}

}  // namespace orvo::c

extern "C" {

const char* ORVO_C_CALL orvo_version(void) {
  return ORVO_VERSION_STRING;
}

const char* ORVO_C_CALL orvo_last_error(void) {
  return orvo::c::last_error.c_str();
}

const char* ORVO_C_CALL orvo_result_name(int result) {
  static const char* const names[] = {"ORVO_OK",
                                      "ORVO_ERROR_ARGUMENT",
                                      "ORVO_ERROR_SETTINGS",
                                      "ORVO_ERROR_NO_TRANSPORT",
                                      "ORVO_ERROR_COMMUNICATION",
                                      "ORVO_ERROR_AUTHENTICATION",
                                      "ORVO_ERROR_TIMEOUT",
                                      "ORVO_ERROR_NOT_LOGGED_ON",
                                      "ORVO_ERROR_INVALID_MESSAGE",
                                      "ORVO_ERROR_REFUSED",
                                      "ORVO_ERROR_NOT_FOUND",
                                      "ORVO_ERROR_CLOSED",
                                      "ORVO_ERROR_CALLBACK",
                                      "ORVO_ERROR_NO_MEMORY",
                                      "ORVO_ERROR_INTERNAL"};
  if (result < 0 || result >= static_cast<int>(sizeof names / sizeof names[0])) {
    return "ORVO_ERROR_UNKNOWN";
  }
  return names[result];
}

void ORVO_C_CALL orvo_free(char* text) {
  std::free(text);
}

int ORVO_C_CALL orvo_field_tag(const char* dialect, const char* name) {
  const orvo::fix::Dictionary* dictionary = orvo::c::dialect(dialect);
  return dictionary != nullptr && name != nullptr ? dictionary->tag_of(name) : 0;
}

const char* ORVO_C_CALL orvo_field_name(const char* dialect, int tag) {
  const orvo::fix::Dictionary* dictionary = orvo::c::dialect(dialect);
  const orvo::fix::FieldInfo* field = dictionary != nullptr ? dictionary->field(tag) : nullptr;
  return field != nullptr ? field->name.c_str() : nullptr;
}

}  // extern "C"
