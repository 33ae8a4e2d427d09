"""orvo for Python: FIX trading and market data sessions over orvo's C interface (liborvo_c),
through ctypes; no compiled extension.

    import orvo
    with orvo.Session(Url="FIX:127.0.0.1:9878", SenderCompID="ME", TargetCompID="EXCH") as s:
        s.send(orvo.Message("NewOrderSingle", {"ClOrdID": "1", "Symbol": "EUR/USD", ...}))
        print(s.receive(timeout=5))
"""
from . import _native
from .errors import (AuthenticationError, CallbackError, CommunicationError, InvalidMessageError,
                     NotFoundError, NotLoggedOnError, OrvoError, SessionClosedError, SettingsError, TimeoutError,
                     TransportError)
from .message import Entry, Fields, Message
from .session import Session, Status

__version__ = "1.0.0"


def library_version() -> str:
    """The version of the liborvo_c this package has loaded ("1.0.0")."""
    return _native.text(_native.lib.orvo_version())


def field_tag(name: str, dialect: str = "FIX.4.4") -> int:
    """The tag of a field name in a built-in dictionary; 0 when unknown."""
    return int(_native.lib.orvo_field_tag(_native.encode(dialect), _native.encode(name)))


def field_name(tag: int, dialect: str = "FIX.4.4") -> str:
    """The name of a tag in a built-in dictionary; "" when unknown."""
    return _native.text(_native.lib.orvo_field_name(_native.encode(dialect), tag) or b"")


__all__ = ["AuthenticationError", "CallbackError", "CommunicationError", "Entry", "Fields",
           "InvalidMessageError", "Message", "NotFoundError", "NotLoggedOnError", "OrvoError",
           "SessionClosedError", "Session", "SettingsError", "Status", "TimeoutError",
           "TransportError", "__version__", "field_name", "field_tag", "library_version"]
