// The Qt Test programs' common headers: the client's and Qt Test's (see
// ZelvoraBuildSpeed.cmake).
#include "qt.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
