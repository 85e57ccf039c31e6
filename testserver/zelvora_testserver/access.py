"""Who may use a library's sync routes: the library's state, its sync
token and the permission of the token's user."""
from . import ids
from .errors import fail

TOKEN_HEADER = "Drovik-Repo-Token"
AUTH_PREFIX = "Token "


def repo_token_of(headers, strict):
    """The sync token of a request's headers. The client sends it in both
    headers; a strict server requires both, with the same value."""
    token = headers.get(TOKEN_HEADER)
    auth = headers.get("Authorization", "")
    auth_token = auth[len(AUTH_PREFIX):] if auth.startswith(AUTH_PREFIX) else None
    if not strict:
        return token or auth_token
    if not token or not auth_token:
        fail(403, "Both %s and Authorization headers are required" % TOKEN_HEADER)
    if token != auth_token:
        fail(403, "The two token headers differ")
    return token


class Access:
    def __init__(self, st, policy):
        self.st = st
        self.policy = policy
        # Library states and token owners, valid while the storage's
        # generation is unchanged: every request of a transfer asks the
        # same, and the lookups were a good part of its cost.
        self._cache = {}
        self._generation = -1

    def _fresh(self):
        """The cache, emptied when the storage changed since it was filled."""
        if self._generation != self.st.generation:
            self._cache.clear()
            self._generation = self.st.generation
        return self._cache

    def _state(self, repo_id):
        cache, key = self._fresh(), ("state", repo_id)
        if key not in cache:
            lib = self.st.library(repo_id)
            cache[key] = lib["state"] if lib else None
        return cache[key]

    def _owner(self, repo_id, token):
        """(owner of the token, the owner's permission on the library)."""
        cache, key = self._fresh(), ("owner", repo_id, token)
        if key not in cache:
            owner = self.st.token_owner(token)
            mine = owner is not None and owner[0] == repo_id
            cache[key] = owner, self.st.permission(repo_id, owner[1]) if mine else None
        return cache[key]

    def check(self, request, write=False, allow_corrupt=False):
        """(library id, e-mail) of a request, or the refusal the client maps."""
        return self.check_headers(request.match_info["repo_id"], request.headers, write,
                                  allow_corrupt)

    def check_headers(self, repo_id, headers, write=False, allow_corrupt=False):
        """check() of a library id from the path and the request's headers."""
        repo_id = ids.library_id(repo_id)
        state = self._state(repo_id)
        if state is None:
            fail(404, "Library not found")
        if state == "deleted":
            fail(444, "Library deleted")
        owner, permission = self._owner(repo_id,
                                        repo_token_of(headers, self.policy.strict) or "")
        if owner is None or owner[0] != repo_id:
            fail(403, "Invalid token")
        email = owner[1]
        if permission is None or (write and permission != "rw"):
            fail(403, "Access denied")
        if state == "corrupt" and not allow_corrupt:
            fail(445, "Library corrupted")
        return repo_id, email
