// Merge bases on small commit graphs kept in a temporary commit store.
#include "common/store/commit-mgr.h"
#include "common/worktree/merge-base.h"
#include "wt-fixture.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds small commit graphs in a real commit store and checks the merge-base functions against
// them by name. commit() stores a commit and records its id in two maps, one for each direction.
// The other helpers turn names into loaded commits, call one function and turn its result back
// into names, so the tests never compare raw ids. Parents must be stored before their children,
// because ids.at() throws for an unknown name.
const char *kMergeRepo = "3f0c9b1e-2a4d-4e8f-9b7c-5d6e7f8a9b0c";
const char *kRoot = "1111111111111111111111111111111111111111";
const char *kCreator = "2222222222222222222222222222222222222222";
const char *kMissing = "9999999999999999999999999999999999999999";
const int kVersion = 1;

using Names = std::vector<std::string>;

class MergeBaseTest : public WtTempTest {
protected:
    DrovCommitManager *mgr = nullptr;
    std::map<std::string, std::string> ids;    // name -> commit id
    std::map<std::string, std::string> names;  // commit id -> name
    std::vector<DrovCommit *> loaded;
    // Goes up by 10 per commit, so the first gets 1010 and the next 1020. Distinct times give the
    // newest-first results one definite order.
    gint64 clock = 1000;

    void SetUp() override
    {
        WtTempTest::SetUp();
        mgr = drov_commit_manager_new(path("data").c_str());
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(drov_commit_manager_init(mgr), 0);
    }
    void TearDown() override
    {
        // One unref per get() call: a commit fetched twice is in the list twice.
        for (DrovCommit *c : loaded)
            drov_commit_unref(c);
        drov_commit_manager_free(mgr);
        WtTempTest::TearDown();
    }
    // Stores a commit with up to two parents; each is newer than the last.
    void commit(const std::string &name, const std::string &p1 = "",
                const std::string &p2 = "")
    {
        DrovCommit *c = drov_commit_new(NULL, kMergeRepo, kRoot, "tester", kCreator,
                                        name.c_str(), clock += 10);
        c->version = kVersion;
        // The commit gets its own copies of the parent ids, since the strings in ids belong to the
        // map.
        if (!p1.empty())
            c->parent_id = g_strdup(ids.at(p1).c_str());
        if (!p2.empty())
            c->second_parent_id = g_strdup(ids.at(p2).c_str());
        // A failed assertion leaves only this helper, not the test. The name is then absent from
        // ids, and its next use throws.
        ASSERT_EQ(drov_commit_manager_add_commit(mgr, c), 0);
        ids[name] = c->commit_id;
        names[c->commit_id] = name;
        drov_commit_unref(c);
    }
    // Points into the map's own string. Adding other names does not move it, but storing the same
    // name again would replace it.
    const char *id(const std::string &name) { return ids.at(name).c_str(); }
    DrovCommit *get(const std::string &name)
    {
        DrovCommit *c = drov_commit_manager_get_commit(mgr, kMergeRepo, kVersion, id(name));
        EXPECT_NE(c, nullptr) << name;
        // The fixture keeps the reference until TearDown, so callers use the pointer without
        // releasing it.
        loaded.push_back(c);
        return c;
    }
    Names names_of(GList *commits)
    {
        Names out;
        for (GList *l = commits; l; l = l->next)
            out.push_back(names.at(static_cast<DrovCommit *>(l->data)->commit_id));
        return out;
    }
    // 0 and the names of the bases, or -1 and nothing.
    std::pair<int, Names> bases(const std::string &a, const Names &others)
    {
        std::vector<DrovCommit *> cs;
        for (const std::string &o : others)
            cs.push_back(get(o));
        GList *out = NULL;
        int ret = common_ancestors(mgr, get(a), cs.data(), (int)cs.size(), &out);
        Names n = names_of(out);
        commit_list_free(out);
        return {ret, n};
    }
    std::pair<int, std::string> best(const std::string &a, const std::string &b)
    {
        DrovCommit *base = nullptr;
        int ret = best_common_ancestor(mgr, get(a), get(b), &base);
        // An empty name with 0 means that no base exists; with -1 it means that the search failed.
        std::string name = base ? names.at(base->commit_id) : "";
        drov_commit_unref(base);
        return {ret, name};
    }
    Names independent(std::initializer_list<std::string> set)
    {
        GList *in = NULL;
        for (const std::string &s : set)
            in = g_list_append(in, get(s));
        GList *out = NULL;
        EXPECT_EQ(reduce_to_independent(mgr, in, &out), 0);
        // Frees only the list cells; the commits in it are still held by loaded.
        g_list_free(in);
        Names n = names_of(out);
        commit_list_free(out);
        return n;
    }
    // A <- B <- C, and G merging B with A itself.
    void linear()
    {
        commit("A");
        commit("B", "A");
        commit("C", "B");
        commit("G", "B", "A");
    }
    // A forks into B and C, which are merged both ways: D = B+C, E = C+B.
    void criss_cross()
    {
        commit("A");
        commit("B", "A");
        commit("C", "A");
        commit("D", "B", "C");
        commit("E", "C", "B");
    }
};

// With several others, a commit counts when it is shared with at least one of them. For C against
// A and G, A yields A and G yields B; A is an ancestor of B, so B remains. Requiring a commit
// shared by all three would give A instead.
TEST_F(MergeBaseTest, LinearHistoryBaseIsTheOlderCommit)
{
    linear();
    struct Case { std::string a; Names others; Names want; };
    // Via G the walk meets both B and A; A is contained in B and dropped.
    std::vector<Case> cases = {
        {"C", {"B"}, {"B"}}, {"B", {"C"}, {"B"}}, {"A", {"C"}, {"A"}},
        {"C", {"C"}, {"C"}}, {"B", {"G"}, {"B"}}, {"G", {"B"}, {"B"}},
        {"C", {"A", "G"}, {"B"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bases(c.a, c.others), std::make_pair(0, c.want)) << c.a;
    EXPECT_EQ(best("C", "A"), std::make_pair(0, std::string("A")));
    EXPECT_EQ(best("G", "C"), std::make_pair(0, std::string("B")));
}

TEST_F(MergeBaseTest, CompareHeadsAndContainment)
{
    linear();
    commit("F", "A");  // a fork beside B
    // cmp is read from a's side: A against C is up to date because C already has A, and C against
    // A is a fast-forward. Containment is strict, so C does not contain itself.
    struct Case { const char *a, *b; int cmp; gboolean contains; };
    const Case cases[] = {
        {"C", "C", HEADS_UP_TO_DATE, FALSE},
        {"A", "C", HEADS_UP_TO_DATE, FALSE},
        {"C", "A", HEADS_FAST_FORWARD, TRUE},
        {"G", "B", HEADS_FAST_FORWARD, TRUE},
        {"C", "F", HEADS_INDEPENDENT, FALSE},
        {"F", "G", HEADS_INDEPENDENT, FALSE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compare_heads(mgr, kMergeRepo, kVersion, id(c.a), id(c.b)), c.cmp)
            << c.a << " " << c.b;
        EXPECT_EQ(head_contains(mgr, kMergeRepo, kVersion, id(c.a), id(c.b)), c.contains)
            << c.a << " " << c.b;
    }
    EXPECT_EQ(best("C", "F"), std::make_pair(0, std::string("A")));
}

TEST_F(MergeBaseTest, CrissCrossHasTwoBestBasesAndOneBaseOfThem)
{
    criss_cross();
    // B and C are both shared and neither is an ancestor of the other, so both stay. C (1030)
    // comes before B (1020) whichever way round the heads are given.
    EXPECT_EQ(bases("D", {"E"}), std::make_pair(0, Names{"C", "B"}));
    EXPECT_EQ(bases("E", {"D"}), std::make_pair(0, Names{"C", "B"}));
    // A single base is wanted here, so the two candidates are reduced to their own common
    // ancestor, A.
    EXPECT_EQ(best("D", "E"), std::make_pair(0, std::string("A")));
    EXPECT_EQ(compare_heads(mgr, kMergeRepo, kVersion, id("D"), id("E")),
              HEADS_INDEPENDENT);
}

TEST_F(MergeBaseTest, ReduceToIndependentKeepsTipsNewestFirst)
{
    criss_cross();
    EXPECT_EQ(independent({"B", "C", "D"}), (Names{"D"}));
    EXPECT_EQ(independent({"A", "B", "C"}), (Names{"C", "B"}));
    EXPECT_EQ(independent({"B", "A"}), (Names{"B"}));
    EXPECT_EQ(independent({"D", "E", "A"}), (Names{"E", "D"}));
    // A commit listed twice must not drop both copies.
    EXPECT_EQ(independent({"B", "B"}), (Names{"B"}));
    // An empty set is a NULL list, which must succeed with an empty result.
    EXPECT_EQ(independent({}), Names{});
}

TEST_F(MergeBaseTest, UnrelatedHistoriesHaveNoBase)
{
    commit("A");
    commit("B", "A");
    commit("X");
    commit("Y", "X");
    // Having no base is a success with an empty list. All commits here share the same root id, so
    // only parent links can relate them.
    EXPECT_EQ(bases("B", {"Y"}), std::make_pair(0, Names{}));
    EXPECT_EQ(best("B", "Y"), std::make_pair(0, std::string()));
    EXPECT_EQ(compare_heads(mgr, kMergeRepo, kVersion, id("B"), id("Y")),
              HEADS_INDEPENDENT);
    EXPECT_FALSE(head_contains(mgr, kMergeRepo, kVersion, id("B"), id("Y")));
}

TEST_F(MergeBaseTest, MissingCommitFailsInsteadOfLookingUnrelated)
{
    linear();
    commit("F", "A");
    // C still loads, but its parent id now leads nowhere, so the failure comes during the walk and
    // not from get().
    drov_commit_manager_del_commit(mgr, kMergeRepo, kVersion, id("B"));
    // A gap on either side, and a gap reached only on the way to a base.
    EXPECT_EQ(bases("C", {"A"}).first, -1);
    EXPECT_EQ(bases("A", {"C"}).first, -1);
    EXPECT_EQ(bases("F", {"C"}).first, -1);
    EXPECT_EQ(best("C", "F"), std::make_pair(-1, std::string()));
    // Built by hand because independent() expects success.
    GList *in = g_list_append(NULL, get("C"));
    in = g_list_append(in, get("F"));
    // A non-null start value shows that the function itself clears the output on failure.
    GList *out = reinterpret_cast<GList *>(1);
    EXPECT_EQ(reduce_to_independent(mgr, in, &out), -1);
    EXPECT_EQ(out, nullptr);
    g_list_free(in);
    // The heads cannot be compared: never up to date or a fast-forward.
    EXPECT_EQ(compare_heads(mgr, kMergeRepo, kVersion, id("C"), id("A")),
              HEADS_INDEPENDENT);
    EXPECT_EQ(compare_heads(mgr, kMergeRepo, kVersion, id("A"), kMissing),
              HEADS_INDEPENDENT);
    // C did descend from A, but with B gone that cannot be established, so the answer is FALSE.
    EXPECT_FALSE(head_contains(mgr, kMergeRepo, kVersion, id("C"), id("A")));
}

}  // namespace
