"""JSON text byte for byte as the client's JSON library (Jansson) writes it:
", " between members, ": " after keys, no line breaks, non-ASCII as UTF-8,
and control characters as \\uXXXX with upper-case hex digits (Python's json
writes them in lower case, which changes the ids of hashed objects)."""
import re

_SHORT = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f",
          "\n": "\\n", "\r": "\\r", "\t": "\\t"}
_ESCAPED = re.compile(r'["\\\x00-\x1f]')


def _escape(match):
    ch = match.group()
    return _SHORT.get(ch) or "\\u%04X" % ord(ch)


def _string(text):
    return '"' + _ESCAPED.sub(_escape, text) + '"'


def _text(value, sort_keys):
    if value is None:
        return "null"
    if value is True or value is False:
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return _string(value)
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_text(v, sort_keys) for v in value) + "]"
    if isinstance(value, dict):
        # Sorted keys compare as bytes, like strcmp.
        keys = sorted(value, key=lambda k: k.encode("utf-8")) if sort_keys else value
        return "{" + ", ".join("%s: %s" % (_string(k), _text(value[k], sort_keys))
                               for k in keys) + "}"
    raise TypeError("cannot write %r as JSON" % type(value))


def dumps(value, sort_keys=False):
    """UTF-8 bytes of value; dict keys in insertion order unless sort_keys."""
    return _text(value, sort_keys).encode("utf-8")
