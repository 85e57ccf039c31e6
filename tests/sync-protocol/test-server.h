#pragma once
// A stand-in server process on 127.0.0.1 for one test, and its admin API.
#include <jansson.h>

#include <string>

struct TestServer {
    std::string url;          // "http://127.0.0.1:PORT" or https
    std::string admin_token;
    std::string data_dir;
    int pid = -1;

    // extra: further command-line words (e.g. "--tls"). FALSE on failure.
    bool start(const std::string &data_dir, const char *extra = nullptr);
    void stop();
    ~TestServer() { stop(); }

    // One admin call; the parsed reply (caller decrefs) or NULL.
    json_t *admin(const char *method, const std::string &path, json_t *body = nullptr) const;
    // A new library of the test user: its id, token and head.
    bool add_library(const char *name, std::string *repo_id, std::string *token,
                     std::string *head = nullptr) const;
    // Commits a folder's files into a library as its new head: the head's
    // id, or "" on failure. extra: more fields of the seed call (taken).
    std::string seed(const std::string &repo_id, const std::string &folder,
                     json_t *extra = nullptr) const;
    // The library's head on the server, or "".
    std::string head(const std::string &repo_id) const;
    void add_fault(json_t *spec) const;  // takes spec
    // The requests the server logged since the last clear (a new reference
    // to the array), and whether one of them carried a header.
    json_t *requests() const;
    void clear_requests() const;
    static bool sent_header(json_t *request, const char *name);
    void clear_faults() const;
    // The server's file of one stored object ("fs", "blocks", "commits").
    std::string object_path(const std::string &repo_id, const char *kind,
                            const std::string &id) const;
};

extern const char *const kTestUser;  // "me@example.org"
