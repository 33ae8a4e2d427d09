"""The exceptions the C interface's failures become; each carries the library's sentence."""
from typing import Dict, Type

from . import _native


class OrvoError(Exception):
    """A failure of the library: code is its result code, str() the library's message."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code
        self.name = _native.text(_native.lib.orvo_result_name(code))


class SettingsError(OrvoError):
    """A setting is missing, malformed or unknown."""


class TransportError(OrvoError):
    """The FIX transport module cannot be found."""


class CommunicationError(OrvoError):
    """The connection could not be made or broke."""


class AuthenticationError(OrvoError):
    """The server refused the logon."""


class TimeoutError(OrvoError):  # noqa: A001 - the library's own kind of timeout
    """No answer in time."""


class NotLoggedOnError(OrvoError):
    """The session is not, or no longer, logged on."""


class InvalidMessageError(OrvoError):
    """A message lacks a required field or holds a value its field does not have."""


class NotFoundError(OrvoError, KeyError):
    """No such field, group entry, name, tag or dictionary."""

    def __str__(self) -> str:  # KeyError's would quote the message
        return str(self.args[0])


class SessionClosedError(OrvoError):
    """The session was closed."""


class CallbackError(OrvoError):
    """A callback of the session failed; the exception it raised, if any, is the cause."""


_BY_CODE: Dict[int, Type[OrvoError]] = {
    2: SettingsError,
    3: TransportError,
    4: CommunicationError,
    5: AuthenticationError,
    6: TimeoutError,
    7: NotLoggedOnError,
    8: InvalidMessageError,
    10: NotFoundError,
    11: SessionClosedError,
    12: CallbackError,
}


def error(code: int) -> OrvoError:
    """The exception for a failed call, with this thread's message from the library."""
    message = _native.text(_native.lib.orvo_last_error())
    return _BY_CODE.get(code, OrvoError)(code, message)


def check(code: int) -> None:
    if code != _native.OK:
        raise error(code)
