"""FIX messages and their repeating groups, as mappings of tag or name to value."""
import ctypes
from typing import Iterator, List, Mapping, MutableMapping, Optional, Union

from . import _native
from .errors import check, error

Key = Union[int, str]
"""A field by tag (38, "38") or by name in the message's dictionary ("OrderQty")."""


class Fields(MutableMapping[Key, str]):
    """Fields by tag or name. Values are FIX text; any value set is written as str(value).
    Iteration gives the tags, as text, in byte order ("11" before "35"); a repeating group's
    count field is no item (see group and add)."""

    def __init__(self, handle: int, owner: Optional["Fields"] = None) -> None:
        self._handle = ctypes.c_void_p(handle)
        self._owner = owner  # an entry keeps its message alive

    def __getitem__(self, key: Key) -> str:
        value = ctypes.c_char_p()
        code = _native.lib.orvo_message_get(self._handle, _native.encode(key), ctypes.byref(value))
        if code == _native.NOT_FOUND:
            raise KeyError(key)
        check(code)
        return _native.text(value.value or b"")

    def __setitem__(self, key: Key, value: object) -> None:
        check(_native.lib.orvo_message_set(self._handle, _native.encode(key), _native.encode(value)))

    def __delitem__(self, key: Key) -> None:
        if key not in self:
            raise KeyError(key)
        check(_native.lib.orvo_message_remove(self._handle, _native.encode(key)))

    def __contains__(self, key: object) -> bool:
        if not isinstance(key, (int, str)):
            return False
        value = ctypes.c_char_p()
        return _native.lib.orvo_message_get(self._handle, _native.encode(key), ctypes.byref(value)) == 0

    def _items(self) -> Iterator[tuple]:
        for index in range(_native.lib.orvo_message_field_count(self._handle)):
            tag, value = ctypes.c_char_p(), ctypes.c_char_p()
            check(_native.lib.orvo_message_field_at(self._handle, index, ctypes.byref(tag),
                                                    ctypes.byref(value)))
            yield _native.text(tag.value or b""), _native.text(value.value or b"")

    def __iter__(self) -> Iterator[str]:
        groups = {tag for tag, _ in self._items() if self.group(tag)}
        return iter([tag for tag, _ in self._items() if tag not in groups])

    def __len__(self) -> int:
        return sum(1 for _ in self)

    def group(self, count_field: Key) -> List["Entry"]:
        """The entries of the repeating group counted by count_field ("NoMDEntries"); [] when
        absent. Entries are live views into this message."""
        field = _native.encode(count_field)
        entries = []
        for index in range(_native.lib.orvo_message_group_size(self._handle, field)):
            entry = ctypes.c_void_p()
            check(_native.lib.orvo_message_group_entry(self._handle, field, index,
                                                       ctypes.byref(entry)))
            entries.append(Entry(entry.value or 0, self))
        return entries

    def add(self, count_field: Key, fields: Optional[Mapping[Key, object]] = None) -> "Entry":
        """Appends an entry to that repeating group, with these fields, and returns it."""
        handle = ctypes.c_void_p()
        check(_native.lib.orvo_message_group_add(self._handle, _native.encode(count_field),
                                                 ctypes.byref(handle)))
        entry = Entry(handle.value or 0, self)
        entry.update(fields or {})
        return entry

    def __str__(self) -> str:
        out = ctypes.c_void_p()
        check(_native.lib.orvo_message_text(self._handle, ctypes.byref(out)))
        try:
            return _native.text(ctypes.string_at(out.value))
        finally:
            _native.lib.orvo_free(out)


class Entry(Fields):
    """One entry of a repeating group, valid while its message lives (it keeps it alive)."""


class Message(Fields):
    """A FIX message. Message("NewOrderSingle", {"ClOrdID": "1", 54: 1}) makes one by name or
    MsgType ("D"), with the built-in dictionary of dialect ("FIX.4.2", "FIX.4.4", "FIX.5.0SP2")
    for the field names. Messages received are the caller's, like those made."""

    def __init__(self, type: str, fields: Optional[Mapping[Key, object]] = None,
                 dialect: str = "FIX.4.4") -> None:
        handle = ctypes.c_void_p()
        check(_native.lib.orvo_message_new(_native.encode(dialect), _native.encode(type),
                                           ctypes.byref(handle)))
        super().__init__(handle.value or 0)
        self.update(fields or {})

    @classmethod
    def _adopt(cls, handle: int) -> "Message":
        message = cls.__new__(cls)
        Fields.__init__(message, handle)
        return message

    @classmethod
    def _copy_of(cls, lent: int) -> "Message":
        handle = ctypes.c_void_p()
        code = _native.lib.orvo_message_copy(ctypes.c_void_p(lent), ctypes.byref(handle))
        if code != _native.OK:
            raise error(code)
        return cls._adopt(handle.value or 0)

    @property
    def type(self) -> str:
        """MsgType ("8")."""
        return _native.text(_native.lib.orvo_message_type(self._handle) or b"")

    def __repr__(self) -> str:
        return f"Message({str(self)!r})"

    def __del__(self) -> None:
        handle, self._handle = getattr(self, "_handle", None), None
        if handle is not None and _native.lib is not None:
            _native.lib.orvo_message_free(handle)
