"""A FIX session: settings, logon and logout, sending, receiving, callbacks and subscriptions."""
import ctypes
import threading
from dataclasses import dataclass
from typing import Callable, Mapping, Optional

from . import _native
from .errors import CallbackError, check, error
from .message import Message


@dataclass(frozen=True)
class Status:
    """A status change of the session: the transport's code (6 logged on, -1 closed), its name
    ("Logged In") and, for a failure, what went wrong ("" otherwise)."""

    code: int
    name: str
    error: str


def _settings(values: Mapping[str, object], file: Optional[str]) -> ctypes.c_void_p:
    handle = ctypes.c_void_p()
    if file is not None:
        check(_native.lib.orvo_settings_read_file(_native.encode(file), ctypes.byref(handle)))
    else:
        handle.value = _native.lib.orvo_settings_new()
        if not handle.value:
            raise MemoryError("no settings")
    try:
        for key, value in values.items():
            if isinstance(value, bool):
                value = "Y" if value else "N"
            check(_native.lib.orvo_settings_set(handle, _native.encode(key), _native.encode(value)))
    except BaseException:
        _native.lib.orvo_settings_free(handle)
        raise
    return handle


class Session:
    """One FIX session.

        with orvo.Session(Url="FIX:127.0.0.1:9878", SenderCompID="ME", TargetCompID="EXCH") as s:
            s.send(orvo.Message("NewOrderSingle", {...}))
            report = s.receive(timeout=5)

    Settings are the session file's keys (and Url, Password) as keyword arguments or a mapping,
    or a session file (file=...) with keywords over it. The with-block logs on and, at its end,
    logs out and closes. on_message(message) and on_status(status), when given, are called on
    the session's own thread; without on_message, messages wait for receive(). An exception a
    callback raises is raised again, as CallbackError with it as the cause, by the next call.
    """

    def __init__(self, settings: Optional[Mapping[str, object]] = None, *,
                 file: Optional[str] = None,
                 on_message: Optional[Callable[[Message], None]] = None,
                 on_status: Optional[Callable[[Status], None]] = None,
                 **values: object) -> None:
        self._handle = None
        merged = dict(settings or {}, **values)
        handle = _settings(merged, file)
        try:
            session = ctypes.c_void_p()
            check(_native.lib.orvo_session_new(handle, ctypes.byref(session)))
        finally:
            _native.lib.orvo_settings_free(handle)
        self._handle = session
        self._lock = threading.Lock()
        self._raised: Optional[BaseException] = None
        # The ctypes callbacks live as long as the session: the library holds their addresses.
        self._message_callback = self._status_callback = None
        if on_message is not None:
            self._message_callback = _native.MessageCallback(self._wrap(
                lambda lent: on_message(Message._copy_of(lent))))
            check(_native.lib.orvo_session_on_message(session, self._message_callback, None))
        if on_status is not None:
            self._status_callback = _native.StatusCallback(self._wrap(lambda lent: on_status(
                Status(_native.lib.orvo_status_code(lent),
                       _native.text(_native.lib.orvo_status_name(lent)),
                       _native.text(_native.lib.orvo_status_error(lent))))))
            check(_native.lib.orvo_session_on_status(session, self._status_callback, None))

    def _wrap(self, call: Callable[[int], None]) -> Callable[[Optional[int], int], int]:
        def callback(_user: Optional[int], lent: int) -> int:
            try:
                call(lent)
                return 0
            except BaseException as raised:  # noqa: B902 - nothing may unwind into C
                with self._lock:
                    if self._raised is None:
                        self._raised = raised
                return -1
        return callback

    def _check(self, code: int) -> None:
        if code == _native.OK:
            return
        failure = error(code)
        if isinstance(failure, CallbackError):
            with self._lock:
                raised, self._raised = self._raised, None
            if raised is not None:
                raise CallbackError(code, f"{failure}: {raised!r}") from raised
        raise failure

    def _session(self) -> ctypes.c_void_p:
        if self._handle is None:
            raise ValueError("the session is freed")
        return self._handle

    def logon(self) -> None:
        """Connects and logs on, waiting at most the Timeout setting for each."""
        self._check(_native.lib.orvo_session_logon(self._session()))

    def logout(self) -> None:
        """Logs out, waiting for the server's answer; the session can log on again."""
        self._check(_native.lib.orvo_session_logout(self._session()))

    def close(self) -> None:
        """Logs out if logged on and closes for good; closing twice does nothing."""
        if self._handle is not None:
            _native.lib.orvo_session_close(self._handle)

    @property
    def logged_on(self) -> bool:
        return self._handle is not None and _native.lib.orvo_session_logged_on(self._handle) == 1

    def send(self, message: Message) -> None:
        """Checks the message against the dictionary and sends it; the header is filled in."""
        self._check(_native.lib.orvo_session_send(self._session(), message._handle))

    def request(self, message: Message) -> Message:
        """Sends and returns the first reply that names the message (ClOrdID, MDReqID, ...)."""
        out = ctypes.c_void_p()
        self._check(_native.lib.orvo_session_request(self._session(), message._handle,
                                                     ctypes.byref(out)))
        return Message._adopt(out.value or 0)

    def receive(self, timeout: Optional[float] = None) -> Optional[Message]:
        """The next message that arrived, waiting at most timeout seconds (None: forever);
        None when none came in time."""
        out = ctypes.c_void_p()
        while True:
            step = 1000 if timeout is None else max(0, int(timeout * 1000))
            code = _native.lib.orvo_session_receive(self._session(), step, ctypes.byref(out))
            if code == _native.OK:
                return Message._adopt(out.value or 0)
            if code != _native.TIMEOUT:
                self._check(code)
            if timeout is not None:
                return None

    def subscribe(self, request: Message) -> int:
        """Sends a MarketDataRequest that subscribes; returns the subscription's number."""
        number = ctypes.c_long()
        self._check(_native.lib.orvo_session_subscribe(self._session(), request._handle,
                                                       ctypes.byref(number)))
        return number.value

    def unsubscribe(self, subscription: int) -> None:
        self._check(_native.lib.orvo_session_unsubscribe(self._session(), subscription))

    def __enter__(self) -> "Session":
        self.logon()
        return self

    def __exit__(self, *_exception: object) -> None:
        self.free()

    def free(self) -> None:
        """Logs out, closes and gives the session back to the library (the with-block's end)."""
        handle, self._handle = self._handle, None
        if handle is not None:
            _native.lib.orvo_session_free(handle)

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.free()
