#pragma once
// A notification area on the test's X server that takes no icons: it owns
// the tray selection of the first screen, which is all Qt asks before it
// shows its own balloons next to a tray icon. Start it before the program
// first asks for a tray. Built without X (fake-tray-host-none.cpp), it never
// starts.
struct xcb_connection_t;

class FakeTrayHost
{
public:
    FakeTrayHost() = default;
    FakeTrayHost(const FakeTrayHost &) = delete;
    FakeTrayHost &operator=(const FakeTrayHost &) = delete;
    ~FakeTrayHost();

    // False without an X server (the offscreen platform).
    bool start();

private:
    xcb_connection_t *mConnection = nullptr;
};
