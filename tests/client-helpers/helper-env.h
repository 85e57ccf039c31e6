#pragma once
// Small fixtures of the helper tests: files, captured output streams and
// environment variables restored at scope end.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// What action writes to the file descriptor fd (1 or 2).
inline QByteArray captureFd(int fd, const std::function<void()> &action)
{
    QTemporaryFile sink;
    if (!sink.open())
        return "<no temporary file>";
    fflush(nullptr);
    const int saved = dup(fd);
    dup2(sink.handle(), fd);
    action();
    fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    return readAll(sink.fileName());
}

// Sets variables (a null value unsets) and restores the old values.
class EnvScope
{
public:
    void set(const char *name, const QByteArray &value)
    {
        const char *old = getenv(name);
        mSaved.append({name, old ? QByteArray(old) : QByteArray()});
        if (value.isNull())
            unsetenv(name);
        else
            setenv(name, value.constData(), 1);
    }
    ~EnvScope()
    {
        for (auto it = mSaved.crbegin(); it != mSaved.crend(); ++it) {
            if (it->second.isNull())
                unsetenv(it->first);
            else
                setenv(it->first, it->second.constData(), 1);
        }
    }

private:
    QList<QPair<const char *, QByteArray>> mSaved;
};
