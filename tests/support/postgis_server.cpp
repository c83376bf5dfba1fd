/*
 * Runs a throwaway PostgreSQL cluster by driving the installed command-line tools as child
 * processes whose output goes to files. Construction makes a temporary folder, runs initdb, writes
 * the access rules, starts the server, then creates the role, database and extension through psql
 * on the private socket. A step that fails throws with its output and the server log. Cleanup
 * hangs on two members: running_ says whether a server must be stopped, and an empty folder_ that
 * nothing is left to remove.
 */
#include "support/postgis_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace test {
namespace {

constexpr const char* kSuperuser = "quorvane_admin";
constexpr const char* kUnprivileged = "nobody";

// The bin folder of the newest PostgreSQL that has what the server needs; empty when none.
std::string postgresBinFolder() {
    std::error_code ec;
    std::string best;
    int bestVersion = -1;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string version = entry.path().filename().string();
        const fs::path bin = entry.path() / "bin";
        static const char* const tools[] = {"initdb", "pg_ctl", "postgres", "psql", "pg_config"};
        const bool complete = std::all_of(std::begin(tools), std::end(tools), [&](const char* t) {
            return ::access((bin / t).c_str(), X_OK) == 0;
        });
        // Compared as numbers, 16 beats 9, which a comparison as text would get the wrong way
        // round.
        const int number = std::atoi(version.c_str());
        if (complete && number > bestVersion) best = bin.string(), bestVersion = number;
    }
    return best;
}

std::string setprivPath() {
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// A port no one listens on now; the server may still lose it to another before it binds.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // The port stays 0, which asks the kernel to pick a free one at bind(); getsockname() then
    // tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    // Saved at once, since close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!ok) throw std::runtime_error(std::string("no free port: ") + std::strerror(error));
    return ntohs(address.sin_port);
}

// A value in a libpq connection string.
std::string quotedValue(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // For example, it's becomes 'it\'s', so a quote inside does not end the value early.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// A text as an SQL literal.
std::string sqlLiteral(const std::string& value) {
    std::string out = "'";
    // A quote is doubled, so it's becomes 'it''s'; a backslash is an ordinary character under
    // PostgreSQL's default settings.
    for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string sqlName(const std::string& name) { return "\"" + name + "\""; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `command` in `folder` with its output (both streams) in `outputFile`; its process id.
// No pipe: the server pg_ctl leaves running would hold one open, and a reader would wait for it.
// Throws, naming `what`, when it cannot be started.
pid_t spawnLogged(const std::vector<std::string>& command, const std::string& folder,
                  const std::string& outputFile, const std::string& what) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in this order: standard error copies the standard output just opened, and
    // the folder changes last, so a relative output path counts from the caller's folder.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // This does not search PATH, so command[0] must be a path. The error number is the return
    // value, not errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + what + ": " + std::strerror(spawned));
    return pid;
}

// Runs `command` as spawnLogged() does and waits for it. The exit status; -1 when a signal ended
// it.
int runLogged(const std::vector<std::string>& command, const std::string& folder,
              const std::string& outputFile) {
    const pid_t pid = spawnLogged(command, folder, outputFile, command[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string PostgisServer::unavailableBecause() {
    const std::string bin = postgresBinFolder();
    if (bin.empty())
        return "no PostgreSQL server binaries (initdb, pg_ctl, postgres, psql, pg_config) under "
               "/usr/lib/postgresql/*/bin";
    // pg_config answers with the share folder of its own server version, into a file of this
    // process's own: test programs ask at the same time.
    const std::string answer = (fs::temp_directory_path() /
                                ("quorvane-pg-sharedir-" + std::to_string(::getpid()) + ".txt"))
                                   .string();
    const int status = runLogged({bin + "/pg_config", "--sharedir"}, "/", answer);
    std::string sharedir = readText(answer);
    std::error_code ec;
    fs::remove(answer, ec);
    sharedir = sharedir.substr(0, sharedir.find('\n'));
    if (status != 0 || !fs::exists(fs::path(sharedir) / "extension" / "postgis.control"))
        return "the PostgreSQL server in " + bin + " has no postgis extension";
    if (::geteuid() == 0) {
        if (setprivPath().empty())
            return "running as root, and there is no setpriv to run the "
                   "server as an unprivileged user";
        if (!::getpwnam(kUnprivileged)) return "running as root, and there is no user nobody";
    }
    return "";
}

PostgisServer::PostgisServer(std::string role, std::string password, std::string database)
    : role_(std::move(role)), password_(std::move(password)), database_(std::move(database)) {
    bin_ = postgresBinFolder();
    // This also makes sure that the user nobody exists when running as root, so the lookup below
    // can use its result directly.
    if (const std::string why = unavailableBecause(); !why.empty())
        throw std::runtime_error("cannot start a PostgreSQL server: " + why);
    dropPrivileges_ = ::geteuid() == 0;
    if (dropPrivileges_) {
        const passwd* user = ::getpwnam(kUnprivileged);
        uid_ = user->pw_uid;
        const group* nogroup = ::getgrnam("nogroup");
        gid_ = nogroup ? nogroup->gr_gid : user->pw_gid;
    }
    // mkdtemp() fills in the six X in place and makes a folder that only its owner can enter.
    // folder_ is set after it succeeds, since stop() removes whatever folder_ names.
    std::string tmpl = (fs::temp_directory_path() / "quorvane-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create the server's folder");
    folder_ = tmpl;
    // A constructor that throws gets no destructor call, so the catch below has to clean up.
    try {
        socketFolder_ = folder_ + "/socket";
        fs::create_directory(socketFolder_);
        if (dropPrivileges_) {
            // The server's user must reach its folder: every folder above it must let it pass.
            for (fs::path up = fs::path(folder_).parent_path(); up != up.root_path();
                 up = up.parent_path()) {
                if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none)
                    throw std::runtime_error(up.string() + " does not let " + kUnprivileged +
                                             " pass; set TMPDIR to a folder it can reach");
            }
            // initdb runs as the server's user and creates the data folder in here, so the owner
            // must change first.
            for (const std::string& path : {folder_, socketFolder_}) {
                if (::chown(path.c_str(), uid_, gid_) != 0)
                    throw std::runtime_error("chown " + path + ": " + std::strerror(errno));
            }
        }
        // --no-locale gives the C locale, so sorting does not depend on the machine's settings.
        run("initdb", asServerUser({bin_ + "/initdb", "-D", folder_ + "/data", "-U", kSuperuser,
                                    "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"}));
        // The superuser over the private socket only; the test's role with its password.
        writeText(folder_ + "/data/pg_hba.conf", std::string("local all ") + kSuperuser +
                                                     " trust\n" +
                                                     "local all all scram-sha-256\n"
                                                     "host all all 127.0.0.1/32 scram-sha-256\n");
        // The server reads pg_hba.conf as it starts, so the new rules must be in place by now. The
        // first matching line wins, which is why the superuser's line stands before the password
        // rule for everyone.
        start();
        // The test's database does not exist yet, so this session uses postgres, which initdb
        // made. The extension needs a second session, because an extension belongs to the database
        // it is created in.
        superuserSql("postgres", "CREATE ROLE " + sqlName(role_) + " LOGIN PASSWORD " +
                                     sqlLiteral(password_) + ";\nCREATE DATABASE " +
                                     sqlName(database_) + " OWNER " + sqlName(role_) + ";\n");
        superuserSql(database_, "CREATE EXTENSION postgis;\n");
    } catch (...) {
        // run() has already copied the step's output and the log into the message, so they outlive
        // the folder.
        stop();
        throw;
    }
}

PostgisServer::~PostgisServer() { stop(); }

// As root, with uid and gid 65534, the command "initdb -D x" becomes "setpriv --reuid=65534
// --regid=65534 --clear-groups initdb -D x". setpriv replaces itself with the command, so the exit
// status is still the command's. When not root, the command comes back unchanged.
std::vector<std::string> PostgisServer::asServerUser(std::vector<std::string> command) const {
    if (!dropPrivileges_) return command;
    std::vector<std::string> wrapped{setprivPath(), "--reuid=" + std::to_string(uid_),
                                     "--regid=" + std::to_string(gid_), "--clear-groups"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// Each step overwrites step.log, so a failure shows only its own output. Exit -1 in the message
// means that a signal ended the command.
void PostgisServer::run(const std::string& step, const std::vector<std::string>& command) const {
    // The server's user may not read the test's working folder.
    const std::string output = folder_ + "/step.log";
    const int status = runLogged(command, folder_, output);
    if (status != 0)
        throw std::runtime_error("PostgreSQL server fixture: " + step + " failed (exit " +
                                 std::to_string(status) + "):\n" + readText(output) +
                                 "--- server log\n" + log());
}

void PostgisServer::start() {
    // Another process may take the free port before the server binds it: try a new one.
    for (int attempt = 0;; ++attempt) {
        port_ = freePort();
        // Without fsync and full page writes a crash could ruin the data, which is acceptable in a
        // cluster that is thrown away.
        const std::string options = "-h 127.0.0.1 -p " + std::to_string(port_) + " -k " +
                                    socketFolder_ +
                                    " -c log_statement=all -c fsync=off -c full_page_writes=off";
        try {
            run("pg_ctl start",
                asServerUser({bin_ + "/pg_ctl", "start", "-w", "-t", "60", "-D", folder_ + "/data",
                              "-l", folder_ + "/server.log", "-o", options}));
            running_ = true;
            watchForOurEnd();
            return;
        } catch (const std::runtime_error&) {
            // Attempts 0, 1 and 2 make three tries, and the last failure goes to the caller. The
            // cause is not examined, so a start that failed for another reason is retried too.
            if (attempt == 2) throw;
        }
    }
}

void PostgisServer::watchForOurEnd() const {
    // pg_ctl leaves the server to init, so nothing stops it when this process is killed.
    const char* script =
        "pid=$1; folder=$2; shift 2; while [ -d /proc/$pid ]; do sleep 1; done; "
        "if [ -d \"$folder/data\" ]; then \"$@\" stop -m immediate -D \"$folder/data\"; "
        "rm -rf \"$folder\"; fi";
    std::vector<std::string> command{"/bin/sh", "-c", script, "sh", std::to_string(::getpid()),
                                     folder_};
    for (const std::string& part : asServerUser({bin_ + "/pg_ctl"})) command.push_back(part);
    // Not waited for, since the watcher lasts until this process ends. It works in / because the
    // server's folder is removed while it runs.
    spawnLogged(command, "/", "/dev/null", "the server's watcher");
}

// The server must stop before its files are removed. Errors are swallowed because this runs in the
// destructor and while another exception is being handled. Clearing folder_ makes a second call do
// nothing.
void PostgisServer::stop() noexcept {
    if (folder_.empty()) return;
    if (running_) {
        try {
            // The fast mode disconnects clients that are still connected instead of waiting for
            // them to leave.
            const auto command = asServerUser(
                {bin_ + "/pg_ctl", "stop", "-m", "fast", "-w", "-D", folder_ + "/data"});
            runLogged(command, folder_, folder_ + "/step.log");
        } catch (...) {
        }
        running_ = false;
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
}

void PostgisServer::superuserSql(const std::string& database, const std::string& statements) const {
    const std::string file = folder_ + "/statements.sql";
    writeText(file, statements);
    // A host that starts with a slash means a Unix socket folder, where pg_hba.conf lets the
    // superuser in without a password. ON_ERROR_STOP makes psql exit with an error at the first
    // failing statement; without it, run() would see success. -X keeps the user's own psqlrc out.
    run("psql", {bin_ + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", socketFolder_, "-p",
                 std::to_string(port_), "-U", kSuperuser, "-d", database, "-f", file});
}

void PostgisServer::sql(const std::string& statements) const {
    // The whole file is one session, so the role set first holds for the statements after it.
    // Those that succeeded before a failure stay committed, unless the text opens a transaction
    // itself.
    superuserSql(database_, "SET ROLE " + sqlName(role_) + ";\n" + statements);
}

std::string PostgisServer::connection(bool withPassword) const {
    return "dbname=" + database_ + " user=" + role_ +
           (withPassword ? " password=" + quotedValue(password_) : "") +
           " host=127.0.0.1 port=" + std::to_string(port_);
}

std::string PostgisServer::log() const { return readText(folder_ + "/server.log"); }

}  // namespace test
