#pragma once
// Owns at most one running request of one kind: setting a new one releases
// the previous one, and so does the holder's end, each with deleteLater (a
// request may be inside its own signal when it is released). Replies of a
// released request are dropped by checking `holds(sender())`.
#include <QObject>
#include <QPointer>

template <typename Request>
class RequestHolder
{
public:
    RequestHolder() = default;
    RequestHolder(const RequestHolder &) = delete;
    RequestHolder &operator=(const RequestHolder &) = delete;
    ~RequestHolder() { reset(); }

    void reset(Request *request = nullptr)
    {
        if (mRequest && mRequest != request)
            mRequest->deleteLater();
        mRequest = request;
    }
    Request *get() const { return mRequest; }
    bool running() const { return mRequest != nullptr; }
    bool holds(const QObject *object) const { return object && object == mRequest; }

private:
    QPointer<Request> mRequest;
};
