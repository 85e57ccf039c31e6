#pragma once
// QtTest's logger is not safe for messages from other threads while it
// moves from one test function to the next: a connection thread logging
// "connection closed" just then crashed the test process (null test
// function). Messages from threads other than the main one go straight to
// standard error instead; the main thread's keep QtTest's logger (and
// QTest::ignoreMessage).
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

class ThreadQuietLog
{
public:
    ThreadQuietLog() { previous() = qInstallMessageHandler(handle); }
    ~ThreadQuietLog() { qInstallMessageHandler(previous()); }
    ThreadQuietLog(const ThreadQuietLog &) = delete;
    ThreadQuietLog &operator=(const ThreadQuietLog &) = delete;

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            previous()(type, context, text);
            return;
        }
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
};
