"""The REST families beyond the first clone (accounts, content, sharing,
remote wipe, log collection), redirect chains and the request log, added to
the application in one call."""
from . import redirects, request_log, rest_account, rest_content, rest_logs, rest_sharing, rest_wipe


def install(app, st):
    redirects.add_routes(app)
    return {"requests": request_log.install(app),
            "account": rest_account.add_routes(app, st),
            "content": rest_content.add_routes(app, st),
            "sharing": rest_sharing.add_routes(app, st),
            "wipe": rest_wipe.install(app, st),
            "logs": rest_logs.install(app, st)}
