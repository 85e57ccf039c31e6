// Collects GLib log messages while alive, instead of printing them.
#pragma once

#include <glib.h>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() { previous_ = g_log_set_default_handler(collect, this); }
    ~LogCapture() { g_log_set_default_handler(previous_, NULL); }
    // Whether one message of `level` holds `part` and, when given, `also`.
    bool contains(GLogLevelFlags level, const std::string &part, const std::string &also = "") const
    {
        for (const auto &m : messages_)
            if ((m.first & level) && m.second.find(part) != std::string::npos &&
                m.second.find(also) != std::string::npos)
                return true;
        return false;
    }
    size_t count() const { return messages_.size(); }

private:
    static void collect(const char *, GLogLevelFlags level, const char *message, gpointer self)
    {
        static_cast<LogCapture *>(self)->messages_.emplace_back(level, message);
    }
    GLogFunc previous_;
    std::vector<std::pair<GLogLevelFlags, std::string>> messages_;
};
