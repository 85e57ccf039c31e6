/*
 * Claims the tray selection over an xcb connection of its own. start() connects, creates a window
 * that is never mapped and makes it the selection's owner. The X server gives up that ownership
 * when the destructor disconnects, so the object has to outlive the trays that rely on it.
 */
#include "fake-tray-host.h"

#include <QByteArray>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

FakeTrayHost::~FakeTrayHost()
{
    // xcb_connect() never returns null, even on failure, so a failed start() is released here too;
    // null means start() never ran.
    if (mConnection)
        xcb_disconnect(mConnection);
}

bool FakeTrayHost::start()
{
    int screenNumber = 0;
    mConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(mConnection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t selection = internAtom(mConnection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    const xcb_window_t owner = xcb_generate_id(mConnection);
    xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, owner, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(mConnection, owner, selection, XCB_CURRENT_TIME);
    // No MANAGER announcement: Qt looks the owner up when it first needs a
    // tray, and an announcement arriving later makes it re-dock its icon
    // and drop the balloon on show.
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(mConnection, xcb_get_selection_owner(mConnection, selection), nullptr);
    // Setting the owner yields no reply, so success is read back; waiting for that answer also
    // flushes the requests queued before it.
    const bool owned = reply && reply->owner == owner;
    free(reply);
    return owned;
}
