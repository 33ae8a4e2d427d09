"""The C interface, loaded with ctypes: liborvo_c's functions with their argument types.

The library is found by the environment variable ORVO_C_LIBRARY (a path), else by the platform's
usual search for liborvo_c.so.1 (orvo_c.dll on Windows).
"""
import ctypes
import ctypes.util
import os
import sys
from ctypes import POINTER, c_char_p, c_int, c_long, c_size_t, c_void_p

# Callbacks are __cdecl on every platform, as the C interface declares them.
MessageCallback = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p)
StatusCallback = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p)


def _load() -> ctypes.CDLL:
    given = os.environ.get("ORVO_C_LIBRARY")
    if given:
        return ctypes.CDLL(given)
    names = ["orvo_c.dll"] if sys.platform == "win32" else ["liborvo_c.so.1"]
    found = ctypes.util.find_library("orvo_c")
    if found:
        names.append(found)
    last = None
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            last = error
    raise ImportError(f"liborvo_c cannot be loaded (set ORVO_C_LIBRARY to its path): {last}")


lib = _load()

_handle = c_void_p
_SIGNATURES = {
    "orvo_version": (c_char_p, []),
    "orvo_last_error": (c_char_p, []),
    "orvo_result_name": (c_char_p, [c_int]),
    "orvo_free": (None, [c_void_p]),
    "orvo_settings_new": (_handle, []),
    "orvo_settings_read_file": (c_int, [c_char_p, POINTER(_handle)]),
    "orvo_settings_read_text": (c_int, [c_char_p, POINTER(_handle)]),
    "orvo_settings_set": (c_int, [_handle, c_char_p, c_char_p]),
    "orvo_settings_free": (None, [_handle]),
    "orvo_message_new": (c_int, [c_char_p, c_char_p, POINTER(_handle)]),
    "orvo_message_copy": (c_int, [_handle, POINTER(_handle)]),
    "orvo_message_free": (None, [_handle]),
    "orvo_message_type": (c_char_p, [_handle]),
    "orvo_message_set": (c_int, [_handle, c_char_p, c_char_p]),
    "orvo_message_get": (c_int, [_handle, c_char_p, POINTER(c_char_p)]),
    "orvo_message_remove": (c_int, [_handle, c_char_p]),
    "orvo_message_field_count": (c_size_t, [_handle]),
    "orvo_message_field_at": (c_int, [_handle, c_size_t, POINTER(c_char_p), POINTER(c_char_p)]),
    "orvo_message_group_size": (c_size_t, [_handle, c_char_p]),
    "orvo_message_group_entry": (c_int, [_handle, c_char_p, c_size_t, POINTER(_handle)]),
    "orvo_message_group_add": (c_int, [_handle, c_char_p, POINTER(_handle)]),
    "orvo_message_text": (c_int, [_handle, POINTER(c_void_p)]),
    "orvo_field_tag": (c_int, [c_char_p, c_char_p]),
    "orvo_field_name": (c_char_p, [c_char_p, c_int]),
    "orvo_status_code": (c_int, [_handle]),
    "orvo_status_name": (c_char_p, [_handle]),
    "orvo_status_error": (c_char_p, [_handle]),
    "orvo_session_new": (c_int, [_handle, POINTER(_handle)]),
    "orvo_session_free": (None, [_handle]),
    "orvo_session_on_message": (c_int, [_handle, MessageCallback, c_void_p]),
    "orvo_session_on_status": (c_int, [_handle, StatusCallback, c_void_p]),
    "orvo_session_logon": (c_int, [_handle]),
    "orvo_session_logout": (c_int, [_handle]),
    "orvo_session_close": (c_int, [_handle]),
    "orvo_session_logged_on": (c_int, [_handle]),
    "orvo_session_send": (c_int, [_handle, _handle]),
    "orvo_session_request": (c_int, [_handle, _handle, POINTER(_handle)]),
    "orvo_session_receive": (c_int, [_handle, c_int, POINTER(_handle)]),
    "orvo_session_subscribe": (c_int, [_handle, _handle, POINTER(c_long)]),
    "orvo_session_unsubscribe": (c_int, [_handle, c_long]),
}
for _name, (_result, _arguments) in _SIGNATURES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments

OK = 0
TIMEOUT = 6
NOT_FOUND = 10
CLOSED = 11


def text(value: bytes) -> str:
    return value.decode("utf-8", "replace")


def encode(value: object) -> bytes:
    return str(value).encode("utf-8")
