#pragma once
// Commit objects: one state of a library, stored as JSON under its id. The
// JSON is also what the server sends and receives, so its layout is fixed.
#include <glib.h>

struct DrovCommitManager;

struct DrovCommit {
    DrovCommitManager *manager;
    int ref_count;  // atomic: commits are shared between threads
    char commit_id[41];
    char repo_id[37];
    char root_id[41];
    char *description;
    char *creator_name;
    char creator_id[41];
    gint64 ctime;
    char *parent_id;
    char *second_parent_id;
    char *repo_name;
    char *repo_desc;
    char *repo_category;
    char *device_name;
    char *client_version;
    gboolean encrypted;
    int enc_version;
    char *magic;
    char *random_key;
    char *salt;
    char *pwd_hash;
    char *pwd_hash_algo;
    char *pwd_hash_params;
    int no_local_history;
    int new_merge;
    int conflict;
    int repaired;
    int version;
};

// A NULL commit_id computes the id from root, creator, name, description
// and ctime; ctime 0 means now. description must not be NULL.
DrovCommit *drov_commit_new(const char *commit_id, const char *repo_id,
                            const char *root_id, const char *creator_name,
                            const char *creator_id, const char *description,
                            gint64 ctime);
void drov_commit_ref(DrovCommit *commit);
void drov_commit_unref(DrovCommit *commit);

// The identifier rule alone, into a 41-byte buffer.
void drov_commit_compute_id(const char *root_id, const char *creator_id,
                            const char *creator_name, const char *description,
                            gint64 ctime, char *out);

// The JSON text (g_free) and its length.
char *drov_commit_to_data(DrovCommit *commit, gsize *len);
// Parses stored bytes; invalid UTF-8 is read as '?'. NULL when rejected.
DrovCommit *drov_commit_from_data(const char *commit_id, const char *data,
                                  gsize len);
