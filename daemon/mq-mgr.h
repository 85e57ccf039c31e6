#pragma once
// Message channels through which the daemon leaves notifications for the GUI
// client, which drains "drovik.notification" with
// drovik_get_sync_notification about once a second.
#include <glib.h>
#include <jansson.h>

#define DROVIK_NOTIF_CHANNEL "drovik.notification"

// A client that stops polling must not grow the daemon without end: past
// this many messages the oldest "transfer" progress message is dropped first,
// else the oldest message.
#define DROVIK_MQ_MAX_MESSAGES 1000

struct DrovMqManager;

DrovMqManager *drovik_mq_manager_new(void);
void drovik_mq_manager_free(DrovMqManager *mgr);
int drovik_mq_manager_create_channel(DrovMqManager *mgr, const char *channel);

// Queues {"type": type, "content": content} on the notification channel.
// 0, or -1 when an argument is missing or the channel does not exist.
int drovik_mq_manager_push(DrovMqManager *mgr, const char *type,
                           const char *content);
// The oldest message (the caller owns the reference) or NULL when empty.
json_t *drovik_mq_manager_pop(DrovMqManager *mgr);

// The same on a named channel, with an explicit bound (tests use small ones).
int drovik_mq_manager_push_to(DrovMqManager *mgr, const char *channel,
                              json_t *message);
json_t *drovik_mq_manager_pop_from(DrovMqManager *mgr, const char *channel);
void drovik_mq_manager_set_limit(DrovMqManager *mgr, guint max_messages);
