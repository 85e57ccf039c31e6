/*
 * Keeps named queues of JSON messages in a hash table, with one mutex guarding the table, the
 * queues, the limit and the overflow flag. A push needs an existing channel, makes room when the
 * queue is at its limit and then stores a reference of its own. A pop hands that stored reference
 * to the caller. Warnings are logged after the mutex is released.
 */
#include "mq-mgr.h"

#include <string.h>

namespace {

struct MqChannel {
    GQueue messages;  // json_t *, oldest first
};

void channel_free(gpointer data)
{
    MqChannel *ch = (MqChannel *)data;
    g_queue_clear_full(&ch->messages, (GDestroyNotify)json_decref);
    g_free(ch);
}

gboolean is_transfer_message(json_t *msg)
{
    return g_strcmp0(json_string_value(json_object_get(msg, "type")),
                     "transfer") == 0;
}

// Makes room for one message: progress reports ("transfer") are superseded
// by the next one anyway, so they go first.
void drop_one(MqChannel *ch)
{
    for (GList *l = ch->messages.head; l; l = l->next) {
        if (is_transfer_message((json_t *)l->data)) {
            json_decref((json_t *)l->data);
            g_queue_delete_link(&ch->messages, l);
            return;
        }
    }
    // Reached when no progress report is queued. The limit is at least 1, so a queue that has
    // reached it holds a message to pop.
    json_decref((json_t *)g_queue_pop_head(&ch->messages));
}

}  // namespace

struct DrovMqManager {
    GMutex lock;
    GHashTable *channels;  // name -> MqChannel
    guint max_messages;
    gboolean warned_full;
};

DrovMqManager *drovik_mq_manager_new(void)
{
    DrovMqManager *mgr = g_new0(DrovMqManager, 1);
    g_mutex_init(&mgr->lock);
    mgr->channels = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                          channel_free);
    mgr->max_messages = DROVIK_MQ_MAX_MESSAGES;
    return mgr;
}

void drovik_mq_manager_free(DrovMqManager *mgr)
{
    if (!mgr)
        return;
    g_hash_table_destroy(mgr->channels);
    g_mutex_clear(&mgr->lock);
    g_free(mgr);
}

void drovik_mq_manager_set_limit(DrovMqManager *mgr, guint max_messages)
{
    g_mutex_lock(&mgr->lock);
    // With a limit of 0 the loop in drovik_mq_manager_push_to would never end, since even an empty
    // queue has a length >= 0.
    mgr->max_messages = MAX(max_messages, 1u);
    g_mutex_unlock(&mgr->lock);
}

int drovik_mq_manager_create_channel(DrovMqManager *mgr, const char *channel)
{
    g_mutex_lock(&mgr->lock);
    // An existing channel keeps its queued messages, as inserting again would free them. A zeroed
    // GQueue is a valid empty queue, so g_new0 is enough.
    if (!g_hash_table_contains(mgr->channels, channel))
        g_hash_table_insert(mgr->channels, g_strdup(channel), g_new0(MqChannel, 1));
    g_mutex_unlock(&mgr->lock);
    return 0;
}

int drovik_mq_manager_push_to(DrovMqManager *mgr, const char *channel,
                              json_t *message)
{
    g_mutex_lock(&mgr->lock);
    MqChannel *ch = (MqChannel *)g_hash_table_lookup(mgr->channels, channel);
    gboolean dropped = FALSE;
    if (ch) {
        // A loop, because the limit may have been lowered below the current length: with 5 queued
        // and a limit of 3, three are dropped and 2 remain before the new one is added.
        while (ch->messages.length >= mgr->max_messages) {
            drop_one(ch);
            dropped = TRUE;
        }
        g_queue_push_tail(&ch->messages, json_incref(message));
    }
    // Warn once per overflow episode, not once per message.
    gboolean warn = dropped && !mgr->warned_full;
    // A push that drops nothing clears the flag, so the next overflow warns again.
    mgr->warned_full = dropped;
    g_mutex_unlock(&mgr->lock);

    if (!ch) {
        g_warning("Unkonwn message channel %s.\n", channel);
        return -1;
    }
    if (warn)
        g_warning("Message channel %s is full; dropping old messages.\n", channel);
    return 0;
}

int drovik_mq_manager_push(DrovMqManager *mgr, const char *type,
                           const char *content)
{
    if (!type || !content) {
        g_warning("type and content should not be NULL.\n");
        return -1;
    }
    json_t *msg = json_object();
    json_object_set_new(msg, "type", json_string(type));
    json_object_set_new(msg, "content", json_string(content));
    int ret = drovik_mq_manager_push_to(mgr, DROVIK_NOTIF_CHANNEL, msg);
    // The queue took its own reference, so this one is released either way; after a failed push
    // that frees the message.
    json_decref(msg);
    return ret;
}

json_t *drovik_mq_manager_pop_from(DrovMqManager *mgr, const char *channel)
{
    g_mutex_lock(&mgr->lock);
    MqChannel *ch = (MqChannel *)g_hash_table_lookup(mgr->channels, channel);
    // NULL stands for an unknown channel as well as for an empty one.
    json_t *msg = ch ? (json_t *)g_queue_pop_head(&ch->messages) : NULL;
    g_mutex_unlock(&mgr->lock);
    return msg;
}

json_t *drovik_mq_manager_pop(DrovMqManager *mgr)
{
    return drovik_mq_manager_pop_from(mgr, DROVIK_NOTIF_CHANNEL);
}
