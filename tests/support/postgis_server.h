#pragma once
#include <string>
#include <vector>

namespace test {

// A PostgreSQL server with PostGIS of the test's own: a fresh cluster in a temporary folder,
// reached through a private socket folder and a free TCP port on 127.0.0.1 only, run as an
// unprivileged user (nobody when the test runs as root). The test's role logs in with a password
// (scram-sha-256) and owns the test's database, which has the postgis extension. The server
// logs every statement. Stopped and its folder removed when the object goes, also after a failed
// test; a start that fails part way cleans up too, and a watcher does it when the test process
// dies without either (a crash, a timeout's kill).
class PostgisServer {
public:
    // Why no server can be started here (no PostgreSQL binaries, no postgis extension, ...);
    // empty when one can.
    static std::string unavailableBecause();

    // Throws std::runtime_error naming the step that failed, with what it said.
    PostgisServer(std::string role, std::string password, std::string database);
    ~PostgisServer();
    PostgisServer(const PostgisServer&) = delete;
    PostgisServer& operator=(const PostgisServer&) = delete;

    // Runs SQL in the test's database as the test's role (so that it owns what it creates).
    // Throws with psql's messages when a statement fails.
    void sql(const std::string& statements) const;

    // A libpq connection string to the test's database over TCP, with or without the password.
    std::string connection(bool withPassword) const;

    const std::string& password() const { return password_; }
    const std::string& socketFolder() const { return socketFolder_; }
    int port() const { return port_; }

    // What the server has logged so far (every statement it ran among it).
    std::string log() const;

private:
    std::vector<std::string> asServerUser(std::vector<std::string> command) const;
    void run(const std::string& step, const std::vector<std::string>& command) const;
    void superuserSql(const std::string& database, const std::string& statements) const;
    void start();
    void watchForOurEnd() const;
    void stop() noexcept;

    std::string role_;
    std::string password_;
    std::string database_;
    std::string bin_;
    std::string folder_;
    std::string socketFolder_;
    int port_ = 0;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    bool dropPrivileges_ = false;
    bool running_ = false;
};

}  // namespace test
