"""The REST families beyond the first clone (accounts, content, sharing,
remote wipe, log collection, the cloud file browser and its file server),
redirect chains and the request log, added to the application in one call."""
from . import (fileserver_routes, redirects, request_log, rest_account, rest_content,
               rest_copy_move, rest_dirents, rest_links, rest_logs, rest_sharing, rest_wipe)


def install(app, st, server_info):
    """server_info: what server-info/ reports (its features switch search)."""
    redirects.add_routes(app)
    parts = {"requests": request_log.install(app),
             "account": rest_account.add_routes(app, st)}
    parts["content"] = rest_content.add_routes(app, st, server_info, parts["account"].unlocked)
    parts.update({"sharing": rest_sharing.add_routes(app, st),
                  "wipe": rest_wipe.install(app, st),
                  "logs": rest_logs.install(app, st),
                  "files": fileserver_routes.add_routes(app, st)})
    parts["dirents"] = rest_dirents.add_routes(app, st, parts["files"], parts["content"])
    parts["copy_move"] = rest_copy_move.add_routes(app, st)
    parts["links"] = rest_links.add_routes(app, st, parts["sharing"])
    return parts
