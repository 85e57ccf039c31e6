/*
 * Checks starting programs from an argument array and finding, counting and ending them by name.
 * The tests run real child processes and reap them with waitpid.
 */
#include "common/utils/file-access.h"
#include "platform/process.h"
#include "tests/common-utils/temp-dir.h"

#include <sys/wait.h>
#include <unistd.h>

class Process : public TempDirTest {};

TEST_F(Process, StartsFromArgvWithoutShell)
{
    // Shell syntax in an argument stays a plain argument.
    char *argv[] = {(char *)"touch", (char *)"a; touch b", NULL};
    pid_t pid = 0;
    // The second argument is the child's working directory, which is why the file turns up in the
    // temporary folder.
    ASSERT_EQ(drov_start_process(argv, dir.c_str(), &pid), 0);
    int status = 0;
    // The child must have ended before its files are looked for.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(drov_path_exists(path("a; touch b").c_str()));
    EXPECT_FALSE(drov_path_exists(path("b").c_str()));

    char *missing[] = {(char *)"zelvora-no-such-program", NULL};
    // A program that cannot be found is reported by the start call itself, not by a child's exit
    // status.
    EXPECT_EQ(drov_start_process(missing, NULL, NULL), -1);
}

TEST_F(Process, FindsCountsAndTerminatesByName)
{
    // A uniquely named copy of sleep, so parallel tests cannot interfere.
    g_autofree char *name = g_strdup_printf("zv-sleep-%d", (int)getpid());
    std::string exe = path(name);
    g_autofree char *sleep_path = g_find_program_in_path("sleep");
    ASSERT_NE(sleep_path, nullptr);
    ASSERT_EQ(drov_copy_to_new_file(sleep_path, exe.c_str()), 0);
    // The copy must be executable whatever mode the copying gave it.
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);

    EXPECT_EQ(drov_count_processes_named(name), 0);
    EXPECT_EQ(drov_terminate_process_named(name), -1);
    char *argv[] = {(char *)exe.c_str(), (char *)"30", NULL};
    pid_t pids[2];
    for (pid_t &p : pids)
        ASSERT_EQ(drov_start_process(argv, NULL, &p), 0);
    // The child is ours once it has executed the program.
    for (int i = 0; i < 200 && drov_count_processes_named(name) < 2; ++i)
        g_usleep(10000);
    // The polling stops after 200 waits of 10 ms, about two seconds; if a child is still not
    // visible, this check fails.
    EXPECT_EQ(drov_count_processes_named(name), 2);
    g_autofree char *windows_name = g_strdup_printf("%s.EXE", name);
    EXPECT_TRUE(drov_process_named_exists(windows_name));

    for (int i = 0; i < 2; ++i) {
        // One call must end one process, so two rounds are needed. waitpid reaps it before the
        // next round looks up the name again.
        ASSERT_EQ(drov_terminate_process_named(name), 0);
        int status = 0;
        pid_t ended = waitpid(-1, &status, 0);
        EXPECT_TRUE(ended == pids[0] || ended == pids[1]);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_FALSE(drov_process_named_exists(name));
}
