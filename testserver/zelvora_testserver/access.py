"""Who may use a library's sync routes: the library's state, its sync
token and the permission of the token's user."""
from . import ids
from .errors import fail

TOKEN_HEADER = "Drovik-Repo-Token"
AUTH_PREFIX = "Token "


def repo_token_of(request, strict):
    """The sync token of a request. The client sends it in both headers; a
    strict server requires both, with the same value."""
    token = request.headers.get(TOKEN_HEADER)
    auth = request.headers.get("Authorization", "")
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

    def check(self, request, write=False, allow_corrupt=False):
        """(library id, e-mail) of a request, or the refusal the client maps."""
        repo_id = ids.library_id(request.match_info["repo_id"])
        lib = self.st.library(repo_id)
        if lib is None:
            fail(404, "Library not found")
        if lib["state"] == "deleted":
            fail(444, "Library deleted")
        owner = self.st.token_owner(repo_token_of(request, self.policy.strict) or "")
        if owner is None or owner[0] != repo_id:
            fail(403, "Invalid token")
        email = owner[1]
        permission = self.st.permission(repo_id, email)
        if permission is None or (write and permission != "rw"):
            fail(403, "Access denied")
        if lib["state"] == "corrupt" and not allow_corrupt:
            fail(445, "Library corrupted")
        return repo_id, email
