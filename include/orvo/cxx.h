/// @file
/// Modern C++ helpers for clients (namespace orvo, header-only, opt-in): orvo::Ref for
/// reference-counted objects (orvo/cxx/ref.h), orvo::attempt and orvo::catchException for what
/// library calls throw (orvo/cxx/result.h), and owners for malloc texts and CUTCTimestamp::create
/// results (orvo/cxx/owned.h). <orvo/orvo.h> does not include them.
#pragma once

#include "orvo/cxx/owned.h"
#include "orvo/cxx/ref.h"
#include "orvo/cxx/result.h"
