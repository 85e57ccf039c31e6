// The ids the client's store gives a folder and a commit, for comparison
// with the stand-in server's.
//
//   store-ids tree FOLDER MODIFIER
//     Indexes FOLDER as the client does (content-defined chunking with the
//     default block sizes) and prints {"files": {path: id}, "dirs":
//     {path: id}} as JSON; the root directory is the path "".
//   store-ids commit COMMIT_ID < TEXT
//     Reads a commit's JSON text, writes it again with the client's writer
//     and prints {"text": ..., "id": ...}: the rewritten text and the id the
//     commit's fields give.
#include "common/store/cdc.h"
#include "common/store/commit.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"
#include "common/utils/ids.h"

#include <glib.h>
#include <jansson.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

// Any library id: the ids of objects do not depend on it.
const char *kRepo = "5f0c9a2e-3b1d-4e8f-a7c6-0d2b4e6f8a1c";

struct Indexer {
    DrovFSManager *fs;
    const char *modifier;
    json_t *files;
    json_t *dirs;
};

std::string join(const std::string &dir, const char *name)
{
    return dir.empty() ? name : dir + "/" + name;
}

// The id of the folder at rel below root; "" on failure.
std::string index_dir(Indexer *ix, const std::string &root, const std::string &rel)
{
    std::string full = rel.empty() ? root : root + "/" + rel;
    GDir *d = g_dir_open(full.c_str(), 0, NULL);
    if (!d)
        return "";
    GList *entries = NULL;
    const char *name;
    bool ok = true;
    while (ok && (name = g_dir_read_name(d)) != NULL) {
        std::string path = full + "/" + name, child = join(rel, name);
        struct stat st;
        if (lstat(path.c_str(), &st) < 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            std::string id = index_dir(ix, root, child);
            ok = !id.empty();
            entries = g_list_prepend(entries, drov_fs_dirent_new(1, id.c_str(), S_IFDIR, name,
                                                                 st.st_mtime, NULL, 0));
        } else if (S_ISREG(st.st_mode)) {
            uint8_t raw[20];
            gint64 size = 0;
            ok = drov_fs_manager_index_blocks(ix->fs, kRepo, 1, path.c_str(), raw, &size,
                                              NULL, TRUE, TRUE) == 0;
            char id[41];
            drov_bytes_to_hex(raw, 20, id);
            uint32_t mode = (st.st_mode & S_IXUSR) ? 0100755 : 0100644;
            entries = g_list_prepend(entries, drov_fs_dirent_new(1, id, mode, name, st.st_mtime,
                                                                 ix->modifier, size));
            json_object_set_new(ix->files, child.c_str(), json_string(id));
        }
    }
    g_dir_close(d);
    DrovFsDir *dir = drov_fs_dir_new(NULL, entries, 1);
    std::string id = ok ? dir->dir_id : "";
    drov_fs_dir_free(dir);
    if (ok)
        json_object_set_new(ix->dirs, rel.c_str(), json_string(id.c_str()));
    return id;
}

int print_json(json_t *o)
{
    char *text = json_dumps(o, JSON_SORT_KEYS);
    puts(text);
    free(text);
    json_decref(o);
    return 0;
}

int tree(const char *folder, const char *modifier)
{
    cdc_init();
    char *tmp = g_dir_make_tmp("store-ids-XXXXXX", NULL);
    if (!tmp)
        return 1;
    std::string data = tmp;
    g_free(tmp);
    DrovBlockManager *bm = drov_block_manager_new(data.c_str(), (data + "/tmp").c_str());
    DrovFSManager *fs = bm ? drov_fs_manager_new(data.c_str(), bm) : NULL;
    if (!fs)
        return 1;
    Indexer ix{fs, modifier, json_object(), json_object()};
    bool ok = !index_dir(&ix, folder, "").empty();
    drov_fs_manager_free(fs);
    drov_block_manager_free(bm);
    std::string rm = "rm -rf '" + data + "'";
    if (system(rm.c_str()) != 0 || !ok) {
        json_decref(ix.files);
        json_decref(ix.dirs);
        fprintf(stderr, "indexing %s failed\n", folder);
        return 1;
    }
    json_t *out = json_object();
    json_object_set_new(out, "files", ix.files);
    json_object_set_new(out, "dirs", ix.dirs);
    return print_json(out);
}

int commit(const char *commit_id)
{
    GString *text = g_string_new(NULL);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), stdin)) > 0)
        g_string_append_len(text, buf, (gssize)n);
    DrovCommit *c = drov_commit_from_data(commit_id, text->str, text->len);
    g_string_free(text, TRUE);
    if (!c) {
        fprintf(stderr, "the client refuses commit %s\n", commit_id);
        return 1;
    }
    gsize len = 0;
    char *written = drov_commit_to_data(c, &len);
    char id[41];
    drov_commit_compute_id(c->root_id, c->creator_id, c->creator_name, c->description,
                           c->ctime, id);
    drov_commit_unref(c);
    json_t *out = json_object();
    json_object_set_new(out, "text", json_stringn(written, len));
    json_object_set_new(out, "id", json_string(id));
    g_free(written);
    return print_json(out);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "tree") == 0)
        return tree(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "commit") == 0)
        return commit(argv[2]);
    fprintf(stderr, "usage: store-ids tree FOLDER MODIFIER | commit COMMIT_ID < TEXT\n");
    return 2;
}
