#pragma once
// The Qt Test classes of one test folder share one program. Each file ends
// in ZELVORA_TEST_MAIN (or its GUILESS or APPLESS form, as Qt Test's
// QTEST_MAIN macros), which registers its class under the file's name; the
// program (qt-test-main.cpp) runs the class its first argument names, with
// the application object that macro asks for. ctest passes the name.
#include <QtTest>

namespace zelvora_test {

enum class AppKind { Widgets, Core, None };
using RunCase = int (*)(int argc, char **argv);

// Registers the class of the file `file` (its base name without extension
// is the case's name); true, so that it can initialise a static.
bool registerCase(const char *file, AppKind app, RunCase run);

} // namespace zelvora_test

#define ZELVORA_TEST_CASE(TestObject, Kind)                                                       \
    static int zelvoraRun##TestObject(int argc, char **argv)                                      \
    {                                                                                              \
        TestObject tc;                                                                             \
        QTest::setMainSourcePath(__FILE__);                                                        \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    static const bool zelvoraRegistered##TestObject [[maybe_unused]] =                             \
        zelvora_test::registerCase(__FILE__, zelvora_test::AppKind::Kind, zelvoraRun##TestObject);

#define ZELVORA_TEST_MAIN(TestObject) ZELVORA_TEST_CASE(TestObject, Widgets)
#define ZELVORA_TEST_GUILESS_MAIN(TestObject) ZELVORA_TEST_CASE(TestObject, Core)
#define ZELVORA_TEST_APPLESS_MAIN(TestObject) ZELVORA_TEST_CASE(TestObject, None)
