"""What the client's reader requires of directory and file objects. The
server refuses anything else, so that no library head can reference an
object that a client would reject."""
from .ids import is_object_id

TYPE_FILE = 1
TYPE_DIR = 3
_FORMAT_MASK = 0o170000
_REGULAR = 0o100000


class Refused(ValueError):
    """An object breaking a rule; the text names the object and the rule."""


def _int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def check(obj_id, obj):
    """Raise Refused unless obj is a directory or file object a client reads."""
    if obj.get("type") == TYPE_DIR:
        _check_dir(obj_id, obj)
    elif obj.get("type") == TYPE_FILE:
        _check_file(obj_id, obj)
    else:
        raise Refused("object %s has no valid type" % obj_id)


def _check_version(obj_id, obj, kind):
    if not _int(obj.get("version")) or obj["version"] < 1:
        raise Refused("%s %s: version must be 1 or more" % (kind, obj_id))


def _check_dir(obj_id, obj):
    _check_version(obj_id, obj, "directory")
    entries = obj.get("dirents")
    if not isinstance(entries, list):
        raise Refused("directory %s: no entry list" % obj_id)
    previous = None
    for e in entries:
        name = _check_entry(obj_id, e)
        key = name.encode("utf-8")
        if previous is not None and key == previous:
            raise Refused("directory %s: duplicate entry name %r" % (obj_id, name))
        if previous is not None and key > previous:
            raise Refused("directory %s: entries not in descending name order at %r"
                          % (obj_id, name))
        previous = key


def _check_entry(obj_id, e):
    """The entry's name, once the entry is found sound."""
    if not isinstance(e, dict):
        raise Refused("directory %s: an entry is not an object" % obj_id)
    name = e.get("name")
    if not isinstance(name, str):
        raise Refused("directory %s: entry without a name" % obj_id)
    if name in ("", ".", "..") or "/" in name or "\0" in name:
        raise Refused("directory %s: entry name %r is not a single path component"
                      % (obj_id, name))
    if not is_object_id(e.get("id")):
        raise Refused("directory %s: id of entry %r is not 40 lower-case hex characters"
                      % (obj_id, name))
    if not _int(e.get("mode")):
        raise Refused("directory %s: entry %r without an integer mode" % (obj_id, name))
    for key in ("mtime", "size"):
        if key in e and not _int(e[key]):
            raise Refused("directory %s: %s of entry %r is not an integer" % (obj_id, key, name))
    if e["mode"] & _FORMAT_MASK == _REGULAR and not isinstance(e.get("modifier"), str):
        raise Refused("directory %s: file entry %r without modifier" % (obj_id, name))
    return name


def _check_file(obj_id, obj):
    _check_version(obj_id, obj, "file")
    blocks = obj.get("block_ids")
    if not isinstance(blocks, list):
        raise Refused("file %s: no block id list" % obj_id)
    if not all(is_object_id(b) for b in blocks):
        raise Refused("file %s: a block id is not 40 lower-case hex characters" % obj_id)
    if not _int(obj.get("size")) or obj["size"] < 0:
        raise Refused("file %s: size is not a non-negative integer" % obj_id)
