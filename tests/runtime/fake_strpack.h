// What the fake localisation modules record, read by the tests through the module's
// "fakeStrpackLog" entry.
#pragma once

#include "orvo/platform/types.h"
#include "orvo/platform/win32_names.h"

struct FakeStrpackLog {
  int initIndirectCalls = 0;
  char initIndirectArg[64] = {};
  int openCalls = 0;
  HMODULE openedModule = nullptr;
  char* openOptions = nullptr;
  int openFlags = -1;
  int closeCalls = 0;
  HMODULE closedModule = nullptr;
  int readCalls = 0;
  HMODULE readModule = nullptr;
  int readBufferSize = 0;
};

using FakeStrpackLogEntry = FakeStrpackLog* (*)();
// Makes the next openModule throw: 1 a CLangException pointer, 2 a std::runtime_error.
using FakeStrpackThrowEntry = void (*)(int kind);

// Texts the recording fake serves.
constexpr unsigned short kFakeTextId = 7012;
constexpr char kFakeText[] = "Verbunden.";
// The fake fills the whole buffer for this id and leaves out the terminating NUL.
constexpr unsigned short kFakeUnterminatedId = 4242;
