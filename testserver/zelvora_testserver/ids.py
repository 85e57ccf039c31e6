"""Identifiers that come from outside: object and block ids, library ids.
Every one is checked before it reaches a storage path."""
import re

OBJECT_ID_PATTERN = r"[0-9a-f]{40}"
UUID_PATTERN = r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
_OBJECT_ID = re.compile(OBJECT_ID_PATTERN)
_UUID = re.compile(UUID_PATTERN)


class InvalidId(ValueError):
    """An id that is not of its kind's form; answered with 400."""


def is_object_id(value):
    """40 lower-case hex characters."""
    return isinstance(value, str) and _OBJECT_ID.fullmatch(value) is not None


def is_uuid(value):
    """A library id: a UUID in lower case."""
    return isinstance(value, str) and _UUID.fullmatch(value) is not None


def object_id(value, what="object id"):
    if not is_object_id(value):
        raise InvalidId("Invalid %s" % what)
    return value


def library_id(value):
    if not is_uuid(value):
        raise InvalidId("Invalid library id")
    return value
