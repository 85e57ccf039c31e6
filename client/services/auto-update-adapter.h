#pragma once
// The back end of automatic updates behind AutoUpdateService.
class AutoUpdateAdapter
{
public:
    // Hands the back end the feed and the application's details.
    virtual void prepare() = 0;
    virtual void init() = 0;
    virtual void cleanup() = 0;
    // Called when the update schedule decided to offer a new version.
    virtual void checkNow(bool withUi) = 0;
    virtual bool autoUpdateEnabled() = 0;
    virtual void setAutoUpdateEnabled(bool enabled) = 0;

protected:
    ~AutoUpdateAdapter() = default;
};
