/// @file
/// The FIX codec library, liborvo_fix: every family at once.
/// @code
///   <orvo/fix/error.h>        Error, Result: what failed and where
///   <orvo/fix/dictionary.h>   Dictionary, DictionaryBuilder, Layout: fields, header, groups
///   <orvo/fix/field_reader.h> FieldReader, FieldView: fields in wire order, no allocation
///   <orvo/fix/wire_writer.h>  WireWriter: fields to wire bytes with 9 and 10 computed
///   <orvo/fix/framer.h>       check_frame, Framer: whole messages out of a byte stream
///   <orvo/fix/codec.h>        encode, decode: IFieldGroup and UniversalMessage to and from wire
///   <orvo/fix/named_form.h>   write_named: a message's fields and values by their names
///   <orvo/fix/timestamp.h>    UTCTimestamp texts at ms, us and ns
/// @endcode
#pragma once

#include "orvo/fix/codec.h"
#include "orvo/fix/decode_options.h"
#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"
#include "orvo/fix/named_form.h"
#include "orvo/fix/timestamp.h"
#include "orvo/fix/wire_writer.h"
