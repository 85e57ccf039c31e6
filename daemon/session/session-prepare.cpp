// Preparing and starting the session: identity, configuration copies,
// manager initialisation, and the start job.
#include "session.h"

#include "job-mgr.h"
#include "mq-mgr.h"
#include "session-config.h"
#include "common/utils/file-access.h"
#include "session-managers.h"

namespace {

// The receiver owns both strings and frees them with g_free. Either may be NULL, but a name never
// comes without an id, because NAME is read only after ID was found.
struct LegacyIdentity {
    char *id;
    char *name;
};

// "plexor.conf" of older installs: group "General", keys "ID" and "NAME".
LegacyIdentity read_legacy_identity(const char *config_dir)
{
    LegacyIdentity ident = {NULL, NULL};
    char *path = g_build_filename(config_dir, "plexor.conf", NULL);
    if (!drov_file_test(path, G_FILE_TEST_IS_REGULAR)) {
        g_free(path);
        return ident;
    }
    GKeyFile *kf = g_key_file_new();
    GError *error = NULL;
    g_autofree char *text = NULL;
    gsize len = 0;
    // The chain stops at its first failure, so error is still NULL at each call, as GLib requires,
    // and the branch that logs has its message set.
    if (!drov_file_get_contents(path, &text, &len, &error) ||
        !g_key_file_load_from_data(kf, text, len, G_KEY_FILE_NONE, &error)) {
        g_warning("Failed to read plexor.conf: %s.\n", error->message);
    } else if (!(ident.id = g_key_file_get_string(kf, "General", "ID", &error))) {
        g_warning("Failed to read client id from plexor.conf: %s.\n", error->message);
    } else if (!(ident.name = g_key_file_get_string(kf, "General", "NAME", &error))) {
        g_warning("Failed to read client name from plexor.conf: %s.\n", error->message);
    }
    g_clear_error(&error);
    g_key_file_free(kf);
    g_free(path);
    return ident;
}

// SHA-1 of the first 20 characters of a new UUID, as 40 hex digits.
char *generate_client_id(void)
{
    char *uuid = g_uuid_string_random();
    // A UUID string has 36 characters, so hashing 20 bytes stays within it.
    char *id = g_compute_checksum_for_data(G_CHECKSUM_SHA1, (const guchar *)uuid, 20);
    g_free(uuid);
    return id;
}

void load_identity(DrovikSession *s)
{
    LegacyIdentity legacy = read_legacy_identity(s->config_dir);
    s->client_id = drovik_session_config_get_string(s, "client_id");
    if (!s->client_id) {
        // Stored whether it was taken over or generated, so that the next start finds it in the
        // database and the client keeps one identity.
        s->client_id = legacy.id ? g_strdup(legacy.id) : generate_client_id();
        drovik_session_config_set_string(s, "client_id", s->client_id);
    }
    char *name = drovik_session_config_get_string(s, "client_name");
    if (!name && legacy.name) {
        name = g_strdup(legacy.name);
        drovik_session_config_set_string(s, "client_name", name);
    }
    // The lock covers only the swap. The configuration getters and setters take it themselves and
    // a GMutex is not recursive, so none of them may be called before the unlock.
    g_mutex_lock(&s->config_lock);
    g_free(s->client_name);
    // The session takes over name, which is therefore not freed here. The fallback "unknown" is
    // not stored, so a later start can still pick up a real name.
    s->client_name = name ? name : g_strdup("unknown");
    g_mutex_unlock(&s->config_lock);
    g_free(legacy.id);
    g_free(legacy.name);
    g_warning("client id = %s, client_name = %s\n", s->client_id, s->client_name);
}

// The returned session is what start_job_done receives as its result.
void *start_job_work(void *data)
{
    drovik_session_tidy_stores((DrovikSession *)data);
    return data;
}

void start_job_done(void *result)
{
    DrovikSession *s = (DrovikSession *)result;
    drovik_session_start_managers(s);
    // Set last, so a thread that sees the flag can rely on every manager having been started: a
    // failed start ends the process before this.
    g_atomic_int_set(&s->started, 1);
}

}  // namespace

int drovik_session_prepare(DrovikSession *session)
{
    // Settings come before managers, whose initialisation copies session fields such as
    // block_size.
    load_identity(session);
    drovik_session_config_load_copies(session);
    drovik_mq_manager_create_channel(session->mq_mgr, DROVIK_NOTIF_CHANNEL);
    return drovik_session_init_managers(session);
}

int drovik_session_start(DrovikSession *session)
{
    // Creation lets a missing job manager pass, so it is caught here. A successful return means
    // only that the job is queued; drovik_session_is_started tells when the managers run.
    if (!session->job_mgr)
        return -1;
    return drov_job_manager_schedule_job(session->job_mgr, start_job_work,
                                         start_job_done, session);
}
