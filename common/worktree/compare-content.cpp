// Whether a worktree file still holds the content of a file object.
#include "common/worktree/wt-ops.h"
#include "common/store/cdc.h"
#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"

#include <string.h>

namespace {

// The file id the content would get with the given chunk sizes; -1 when
// the file cannot be read.
int content_id(DrovFSManager *fs_mgr, const char *path, CdcFileJob *job,
               DrovikCrypt *crypt, int version, unsigned char *id)
{
    job->write_block = index_chunk_block;
    job->user_data = fs_mgr;
    job->version = version;
    if (cdc_chunk_path(path, job, crypt, FALSE) < 0) {
        g_warning("Failed to chunk file.\n");
        cdc_file_job_clear(job);
        return -1;
    }
    DrovFileBlocks blocks = {job->chunk_count, job->block_sha1s,
                             job->content_size, job->content_digest};
    drov_fs_file_compute_id(version, &blocks, id);
    cdc_file_job_clear(job);
    return 0;
}

}  // namespace

int compare_file_content(DrovFSManager *fs_mgr, const char *path,
                         const struct stat *st, const unsigned char *file_id,
                         DrovikCrypt *crypt, int repo_version)
{
    unsigned char id[20] = {0};
    if (st->st_size == 0)
        return memcmp(id, file_id, 20) == 0 ? WT_CONTENT_SAME : WT_CONTENT_DIFFERENT;

    CdcFileJob job = {};
    index_block_sizes(fs_mgr->block_size, &job);
    if (content_id(fs_mgr, path, &job, crypt, repo_version, id) < 0)
        return WT_CONTENT_ERROR;
    if (memcmp(id, file_id, 20) == 0)
        return WT_CONTENT_SAME;

    // Files committed by other clients may be cut by their size instead.
    CdcFileJob by_size = {};
    uint32_t avg = chunk_size_for_file_size(st->st_size);
    by_size.avg_chunk_size = avg;
    by_size.min_chunk_size = avg / 4;
    by_size.max_chunk_size = avg * 4;
    if (content_id(fs_mgr, path, &by_size, crypt, repo_version, id) < 0)
        return WT_CONTENT_ERROR;
    return memcmp(id, file_id, 20) == 0 ? WT_CONTENT_SAME : WT_CONTENT_DIFFERENT;
}
