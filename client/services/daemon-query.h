#pragma once
// Daemon reads of a window, made on a reading thread shared by the windows
// so that neither a poll nor a refresh waits for the daemon on the GUI
// thread. The window asks with a read (run on the reading thread) and an
// answer (run on this object's thread with what the read gave). One read
// of a query is out at a time: one asked meanwhile is made once that one
// has answered (the last asked only). When the query goes (its window
// closed), the answer of the read out is dropped.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class DrovikRpcClient;

class DaemonQuery : public QObject
{
    Q_OBJECT
public:
    explicit DaemonQuery(QObject *parent = nullptr);
    ~DaemonQuery() override;

    template <typename Read, typename Answer> void ask(Read read, Answer answer)
    {
        using Result = std::invoke_result_t<Read &>;
        start([read = std::move(read), answer = std::move(answer)](const Post &post) mutable {
            auto result = std::make_shared<Result>(read());
            post([answer, result] { answer(*result); });
        });
    }

    bool isReading() const { return mOut; }

    // On the reading thread: the thread's own daemon connection, or null
    // when the daemon does not answer. The applet's client belongs to the
    // GUI thread and is not safe for concurrent use.
    static DrovikRpcClient *readingClient();
    // After a failed call: a broken connection never recovers by itself.
    static void dropReadingClient();
    // On the reading thread: call with the thread's connection; false when
    // the daemon does not answer or the call fails, which drops the
    // connection.
    static bool withReadingClient(const std::function<bool(DrovikRpcClient &)> &call);
    // The same for a write the daemon may take long over (unsyncing an
    // account's libraries, making a library's keys): a connection of its
    // own with the GUI client's reply time-out, so that it fails no sooner
    // than it did there; the reads keep their short one.
    static bool withSlowCallClient(const std::function<bool(DrovikRpcClient &)> &call);

private:
    struct Receiver;
    // Hands a function to the query's thread, unless the query is gone.
    using Post = std::function<void(std::function<void()>)>;
    using Job = std::function<void(const Post &)>;

    void start(Job job);
    void run(const Job &job);
    void answered(const std::function<void()> &answer);

    std::shared_ptr<Receiver> mReceiver;
    bool mOut = false;
    Job mNext;
};

// What a read of the form "false when the call failed" gave: none when it
// failed.
template <typename T> std::optional<T> readInto(const std::function<bool(T *)> &read)
{
    T value;
    if (!read(&value))
        return std::nullopt;
    return value;
}
