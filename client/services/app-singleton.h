#pragma once
// The process-wide services live inside the application object's lifetime:
// each is made on first use, after the application object exists, and is
// deleted when the application object is destroyed, before it goes (its
// post routines run first thing in its destructor). A service asked for
// again after that is made anew.
#include <QCoreApplication>

template <typename T> T *appSingleton()
{
    static T *instance = nullptr;
    if (!instance) {
        if (!QCoreApplication::instance())
            qWarning("a service was asked for before the application object exists");
        instance = new T;
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
    }
    return instance;
}
