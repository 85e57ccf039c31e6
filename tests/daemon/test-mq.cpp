/*
 * Checks the daemon's message queue: what goes in comes out in order, bad pushes add nothing, and
 * a full queue makes room by dropping old messages. The fixture builds a new manager for a test,
 * creates the notification channel before any push, and frees the manager at the end. Its pop
 * helper turns a message into one short string, so a test can compare type and content together.
 */
#include <gtest/gtest.h>

#include <string>

#include "mq-mgr.h"

namespace {

struct MqFixture : ::testing::Test {
    DrovMqManager *mq = drovik_mq_manager_new();
    void SetUp() override { drovik_mq_manager_create_channel(mq, DROVIK_NOTIF_CHANNEL); }
    void TearDown() override { drovik_mq_manager_free(mq); }

    // "type:content" of the next message, "" when empty.
    std::string pop()
    {
        json_t *msg = drovik_mq_manager_pop(mq);
        if (!msg)
            return "";
        // Copies both strings before the release below, because they belong to msg.
        std::string s = std::string(json_string_value(json_object_get(msg, "type"))) +
                        ":" + json_string_value(json_object_get(msg, "content"));
        json_decref(msg);
        return s;
    }
};

TEST_F(MqFixture, FirstInFirstOutAndEmpty)
{
    EXPECT_EQ(drovik_mq_manager_push(mq, "sync.done", "lib-a"), 0);
    EXPECT_EQ(drovik_mq_manager_push(mq, "sync.error", "lib-b"), 0);
    EXPECT_EQ(pop(), "sync.done:lib-a");
    EXPECT_EQ(pop(), "sync.error:lib-b");
    EXPECT_EQ(pop(), "");
}

TEST_F(MqFixture, MissingPartsAndUnknownChannelQueueNothing)
{
    EXPECT_EQ(drovik_mq_manager_push(mq, "sync.done", NULL), -1);
    EXPECT_EQ(drovik_mq_manager_push(mq, NULL, "x"), -1);
    json_t *msg = json_object();
    // The refused push leaves msg with the caller, which releases it.
    EXPECT_EQ(drovik_mq_manager_push_to(mq, "no.such.channel", msg), -1);
    json_decref(msg);
    EXPECT_EQ(pop(), "");
}

TEST_F(MqFixture, FullQueueDropsTransferMessagesFirst)
{
    drovik_mq_manager_set_limit(mq, 3);
    drovik_mq_manager_push(mq, "sync.done", "a");
    drovik_mq_manager_push(mq, "transfer", "t1");
    drovik_mq_manager_push(mq, "sync.error", "b");
    drovik_mq_manager_push(mq, "transfer", "t2");  // drops t1
    drovik_mq_manager_push(mq, "sync.done", "c");  // drops t2
    drovik_mq_manager_push(mq, "sync.done", "d");  // no transfer left: drops a
    EXPECT_EQ(pop(), "sync.error:b");
    EXPECT_EQ(pop(), "sync.done:c");
    EXPECT_EQ(pop(), "sync.done:d");
    EXPECT_EQ(pop(), "");
}

TEST_F(MqFixture, DefaultBoundHoldsMemory)
{
    for (int i = 0; i < DROVIK_MQ_MAX_MESSAGES * 3; i++)
        drovik_mq_manager_push(mq, "transfer", "progress");
    int n = 0;
    // An empty string can only mean an empty queue, since a real message has at least the colon.
    while (!pop().empty())
        n++;
    EXPECT_EQ(n, DROVIK_MQ_MAX_MESSAGES);
}

}  // namespace
