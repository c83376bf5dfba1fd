// The output's files as the program leaves them when a write fails, when a signal stops the run
// and when it is killed: a run that reports success has written a shapefile whose files agree, a
// failed one says its output is incomplete, and the chosen name never holds a half-written
// shapefile. The program runs as a subprocess; outputs are read back with plain GDAL and pyshp,
// and their sizes checked on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/output_summary.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/shapefile/shapefile_parts.h"
#include "support/pyshp_reader.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";
constexpr std::uintmax_t kShpHeader = 100, kLine = 88, kIndexEntry = 8;

// The table t: `rows` records with ID 0, 1, …, a name `nameWidth` characters wide and the two
// ends of a line.
void writeTable(const test::TempDir& dir, int rows, int nameWidth) {
    std::string text = "ID,Name,X1,Y1,X2,Y2\n";
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(i);
        text += id + ",n" + id + "," + id + ".5," + std::to_string(2 * i) + ".25," +
                std::to_string(i + 10) + ".5," + std::to_string(3 * i) + ".75\n";
    }
    test::writeFile(dir.file("t.csv"), text);
    test::writeFile(dir.file("t.csvt"),
                    "Integer,String(" + std::to_string(nameWidth) + "),Real,Real,Real,Real\n");
}

Args runArgs(const std::string& output) {
    return {"run", "--table",   "t.csv", "--input",  "t",   "--from-x",
            "X1",  "--from-y",  "Y1",    "--to-x",   "X2",  "--to-y",
            "Y2",  "--records", "all",   "--output", output};
}

// The store's private folders in `folder`.
std::vector<fs::path> privateFolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(".quorvane-", 0) == 0) found.push_back(it->path());
    }
    return found;
}

// The entries of `folder` whose name begins with `prefix`.
std::vector<std::string> entriesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Both readers find records 0 … n-1 of the table, and the files' sizes agree with n.
void expectTableRecords(const std::string& shp, int n) {
    const std::string base = shp.substr(0, shp.size() - 4);
    EXPECT_EQ(fs::file_size(shp), kShpHeader + kLine * static_cast<std::uintmax_t>(n));
    EXPECT_EQ(fs::file_size(base + ".shx"),
              kShpHeader + kIndexEntry * static_cast<std::uintmax_t>(n));
    const test::LayerInfo gdal = test::readShapefile(shp);
    ASSERT_EQ(gdal.features.size(), static_cast<std::size_t>(n));
    const test::PyshpShapefile py = test::readWithPyshp(shp);
    ASSERT_EQ(py.count, n);
    ASSERT_EQ(py.records.size(), static_cast<std::size_t>(n));
    for (int i : {0, n / 2, n - 1}) {
        if (i < 0 || i >= n) continue;
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(gdal.features[static_cast<std::size_t>(i)].number("ID"), i);
        EXPECT_EQ(gdal.features[static_cast<std::size_t>(i)].number("To_X"), i + 10.5);
        const auto& values = py.records[static_cast<std::size_t>(i)].values;
        ASSERT_GE(values.size(), 2u);
        EXPECT_EQ(values[0], std::to_string(i));
        EXPECT_EQ(values[1], "n" + std::to_string(i));
    }
}

// What a failed run must not print: the summary of a run that completed.
void expectNoSuccess(const test::ProgramResult& r) {
    EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.describe();
}

// What the last word of a failed run's report says the chosen name holds: a number of records,
// or nothing (-1); std::nullopt when it says neither.
std::optional<long> toldOnDisk(const std::string& err) {
    static const std::regex said(
        "holds the (?:first )?([0-9]+) (?:lines|records)|holds no (?:line|record)|"
        "(nothing is put in place at|nothing was made at)");
    std::optional<long> last;
    for (std::sregex_iterator it(err.begin(), err.end(), said), end; it != end; ++it) {
        const std::smatch& m = *it;
        last = m[2].matched ? -1 : m[1].matched ? std::stol(m[1].str()) : 0;
    }
    return last;
}

// One rule for a failed run: the chosen name holds nothing, or a shapefile whose files agree and
// hold as many records as the report says, read back with GDAL; no private folder is left.
void expectNothingOrWhole(const test::ProgramResult& r, const std::string& shp) {
    expectNoSuccess(r);
    const std::optional<long> told = toldOnDisk(r.err);
    ASSERT_TRUE(told) << "the report does not say what the output holds\n" << r.describe();
    const std::vector<std::string> parts = host::existingShapefileParts(shp);
    if (*told < 0) {
        EXPECT_EQ(parts, std::vector<std::string>{}) << r.describe();
    } else {
        const std::string base = shp.substr(0, shp.size() - 4);
        EXPECT_EQ(host::gdal::shapefileDisagreement(base, base, *told), "") << r.describe();
        EXPECT_EQ(test::readShapefile(shp).features.size(), static_cast<std::size_t>(*told))
            << r.describe();
        // The header's box is that of the records kept: record i runs from (i.5, 2i.25) to
        // (i + 10.5, 3i.75).
        std::ifstream in(shp, std::ios::binary);
        double box[4] = {};
        in.seekg(36);
        in.read(reinterpret_cast<char*>(box), sizeof box);
        const double last = static_cast<double>(*told - 1);
        const std::vector<double> expected =
            *told == 0 ? std::vector<double>{0, 0, 0, 0}
                       : std::vector<double>{0.5, 0.25, last + 10.5, 3 * last + 0.75};
        EXPECT_EQ(std::vector<double>(box, box + 4), expected) << r.describe();
    }
    EXPECT_EQ(privateFolders(fs::path(shp).parent_path()), std::vector<fs::path>{}) << r.describe();
}

struct WriteFailure {
    const char* name;
    int rows;
    int nameWidth;
    std::uintmax_t bytes;  // the file-size limit, or what the file system leaves for the output
    std::vector<std::string> words;  // in standard error
    bool trapped = true;             // SIGXFSZ ignored by the caller; else the program ignores it
};

TEST(OutputFiles, AWriteThatFailsUnderAFileSizeLimitFailsTheRunAndSaysWhichFile) {
    // A record of the .dbf takes 431 bytes after a header of 385; the .shp's record 88.
    // The .dbf of 20 records takes 9 005 bytes, the .shp 1 860.
    const std::string limit = "File too large: the file size limit of the process (ulimit -f) is ";
    const WriteFailure cases[] = {
        {"records past the limit", 20, 200, 4096, {"o.dbf", limit + "4096 bytes"}},
        {"the first record past the limit", 20, 200, 512, {"o.shp", limit + "512 bytes"}},
        {"SIGXFSZ not ignored by the caller",
         7000,
         20,
         40960,
         {"o.dbf", limit + "40960 bytes"},
         false},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeTable(dir, c.rows, c.nameWidth);
        // The shell counts the limit in blocks of 512 bytes; a write past it fails with EFBIG,
        // once SIGXFSZ, which would end the program, is ignored.
        Args args{"-c",
                  "ulimit -f " + std::to_string(c.bytes / 512) +
                      (c.trapped ? " && trap '' XFSZ" : "") + " && exec \"$0\" \"$@\"",
                  kProgram};
        const Args run = runArgs("o.shp");
        args.insert(args.end(), run.begin(), run.end());
        const test::ProgramResult r = test::runProgram("/bin/sh", args, dir.path());
        EXPECT_EQ(r.status, 1) << r.describe();
        for (const auto& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << r.describe();
        expectNothingOrWhole(r, dir.file("o.shp"));
        EXPECT_GT(toldOnDisk(r.err).value_or(-1), c.rows > 20 ? 0 : -1) << r.describe();
    }
}

// A tmpfs mounted for the test, unmounted when it ends.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& at, std::uintmax_t bytes) : at_(at) {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (error_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Why it could not be mounted; empty when it is.
    const std::string& error() const { return error_; }

private:
    std::string at_;
    std::string error_;
};

std::uintmax_t pages(std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST(OutputFiles, AWriteThatFailsOnAFullFileSystemFailsTheRunAndSaysWhichFile) {
    // 3000 records: a .shp of 264 100 bytes, a .dbf of 753 386, a .shx of 24 100.
    constexpr std::uintmax_t kShp = 264100, kDbf = 753386, kCpg = 5;
    const std::uintmax_t dataPages = pages(kShp) + pages(kDbf) + pages(kCpg);
    const WriteFailure cases[] = {
        // The .shp and the index fit; the .dbf, written last as the files are completed, does
        // not.
        {"no room for the end of the .dbf",
         3000,
         20,
         dataPages + 2 * 4096,
         {"o.dbf", "No space left on device"}},
        {"no room for the .dbf", 3000, 20, dataPages / 2, {"No space left on device"}},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeTable(dir, c.rows, c.nameWidth);
        const SmallFileSystem small(dir.file("small"), c.bytes);
        if (!small.error().empty()) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << small.error()
                         << "); the file-size limit cases test write failures";
        }
        const test::ProgramResult r =
            test::runProgram(kProgram, runArgs("small/o.shp"), dir.path());
        EXPECT_EQ(r.status, 1) << r.describe();
        for (const auto& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << r.describe();
        expectNothingOrWhole(r, dir.file("small/o.shp"));
    }
}

// The lines FAILING_CALL_LOG got: one "call path" for each call of the kind counted.
std::vector<std::string> loggedCalls(const std::string& log) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program under the failing-call library: `call` fails for the `at`-th time with `error`
// (at 0: nothing fails, and each call is logged in `log`), counting calls on the folder out.
test::ProgramResult runFailing(const test::TempDir& dir, const std::string& call, int at,
                               const std::string& error, const std::string& log = "") {
    Args args{"LD_PRELOAD=" FAILING_CALLS_LIBRARY,
              // A sanitizer's runtime then comes second; it works all the same.
              "ASAN_OPTIONS=verify_asan_link_order=0", "FAILING_CALL=" + call,
              "FAILING_CALL_PATH=" + dir.file("out"), "FAILING_CALL_LOG=" + log};
    if (at > 0) {
        args.push_back("FAILING_CALL_AT=" + std::to_string(at));
        args.push_back("FAILING_CALL_ERRNO=" + error);
    }
    args.push_back(kProgram);
    const Args run = runArgs("out/o.shp");
    args.insert(args.end(), run.begin(), run.end());
    return test::runProgram("/usr/bin/env", args, dir.path());
}

TEST(OutputFiles, AFailingSystemCallLeavesTheChosenNameEmptyOrAWholeShapefileAndSaysWhich) {
    struct Fault {
        const char* call;
        std::vector<std::pair<const char*, const char*>> errors;  // name, the system's words
    };
    const Fault faults[] = {
        {"write",
         {{"ENOSPC", "No space left on device"},
          {"EDQUOT", "Disk quota exceeded"},
          {"EFBIG", "File too large"},
          {"EIO", "Input/output error"}}},
        {"pwrite", {{"ENOSPC", "No space left on device"}}},
        {"open", {{"EMFILE", "Too many open files"}, {"EACCES", "Permission denied"}}},
        {"close", {{"EIO", "Input/output error"}}},
        {"fsync", {{"EIO", "Input/output error"}, {"ENOSPC", "No space left on device"}}},
        {"rename", {{"EACCES", "Permission denied"}, {"EIO", "Input/output error"}}},
    };
    // 20 000 records: several writes of each 1 MiB buffer.
    test::TempDir dir;
    writeTable(dir, 20000, 20);
    int runs = 0;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.call);
        fs::create_directory(dir.file("out"));
        const std::string log = dir.file(std::string(f.call) + ".log");
        ASSERT_EQ(runFailing(dir, f.call, 0, "", log).status, 0);
        fs::remove_all(dir.file("out"));
        // The calls that make the output; of the opens, those of its files in the private
        // folder (opening a folder to list it, or the output to read it back, fails in other
        // ways).
        const std::vector<std::string> calls = loggedCalls(log);
        std::vector<int> output;
        const std::regex staged("/\\.quorvane-[^/]*/o\\.(shp|shx|dbf|cpg)$");
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (std::string(f.call) != "open" || std::regex_search(calls[i], staged))
                output.push_back(static_cast<int>(i) + 1);
        }
        ASSERT_GE(output.size(), 3u);
        if (std::string(f.call) == "rename") {
            // The .shp moves last: until it is there, a reader finds no shapefile.
            EXPECT_NE(calls.back().find("/o.shp"), std::string::npos) << calls.back();
            EXPECT_EQ(calls.size(), 4u);
        }
        for (const auto& [error, words] : f.errors) {
            for (const int at : {output.front(), output[output.size() / 2], output.back()}) {
                SCOPED_TRACE(std::string(error) + " at call " + std::to_string(at) + ": " +
                             calls[static_cast<std::size_t>(at) - 1]);
                fs::create_directory(dir.file("out"));
                const test::ProgramResult r = runFailing(dir, f.call, at, error);
                ++runs;
                EXPECT_EQ(r.status, 1) << r.describe();
                EXPECT_NE(r.err.find(words), std::string::npos) << r.describe();
                expectNothingOrWhole(r, dir.file("out/o.shp"));
                fs::remove_all(dir.file("out"));
            }
        }
    }
    EXPECT_EQ(runs, 36);
}

// The program started in the background, its streams into files.
class Background {
public:
    Background(const Args& args, const test::TempDir& dir)
        : out_(dir.file("out.txt")), err_(dir.file("err.txt")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        record(status);
        return false;
    }
    void signal(int sig) const { ::kill(pid_, sig); }
    test::ProgramResult wait() {
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        if (pid_ > 0) record(status);
        result_.out = readText(out_);
        result_.err = readText(err_);
        return result_;
    }

private:
    static std::string readText(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void record(int status) {
        pid_ = -1;
        if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    test::ProgramResult result_;
};

// Waits until GDAL has written `bytes` of the .shp in the private folder (true), or the program
// has ended or a minute has passed (false).
bool waitForShp(Background& program, const fs::path& folder, std::uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& p : privateFolders(folder)) {
            std::error_code ec;
            if (fs::file_size(p / "o.shp", ec) >= bytes && !ec) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

struct MidRun {
    const char* name;
    int rows;
    std::function<void(Background&, const test::TempDir&)> act;
    int status;  // -1: killed by `signal`
    int signal;
};

TEST(OutputFiles, ARunStoppedMidwayLeavesTheChosenNameEmptyOrWhole) {
    const MidRun cases[] = {
        {"SIGINT", 100000, [](Background& p, const test::TempDir&) { p.signal(SIGINT); }, 130, 0},
        {"SIGTERM", 100000, [](Background& p, const test::TempDir&) { p.signal(SIGTERM); }, 143, 0},
        {"SIGHUP", 100000, [](Background& p, const test::TempDir&) { p.signal(SIGHUP); }, 129, 0},
        {"SIGKILL", 100000, [](Background& p, const test::TempDir&) { p.signal(SIGKILL); }, -1,
         SIGKILL},
        {"the output folder removed", 20000,
         [](Background&, const test::TempDir& d) { fs::remove_all(d.file("out")); }, 1, 0},
    };
    for (const MidRun& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeTable(dir, c.rows, 20);
        fs::create_directory(dir.file("out"));
        Background program(runArgs("out/o.shp"), dir);
        ASSERT_TRUE(program.started());
        // About a hundred records in, with most of the table still to go.
        ASSERT_TRUE(waitForShp(program, dir.file("out"), kShpHeader + 100 * kLine))
            << program.wait().describe();
        c.act(program, dir);
        const test::ProgramResult r = program.wait();
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.signal, c.signal) << r.describe();
        expectNoSuccess(r);

        const std::string name = c.name;
        if (name == "SIGINT" || name == "SIGTERM" || name == "SIGHUP") {
            const std::string said = "Interrupted by " + name + ": the output holds the ";
            const auto at = r.err.find(said);
            ASSERT_NE(at, std::string::npos) << r.describe();
            const int n = std::stoi(r.err.substr(at + said.size()));
            EXPECT_GE(n, 100);
            EXPECT_LT(n, c.rows);
            expectTableRecords(dir.file("out/o.shp"), n);
            EXPECT_EQ(privateFolders(dir.file("out")), std::vector<fs::path>{});
        } else if (name == "SIGKILL") {
            EXPECT_EQ(entriesStartingWith(dir.file("out"), "o."), std::vector<std::string>{});
        } else {
            EXPECT_NE(r.err.find("incomplete"), std::string::npos) << r.describe();
            EXPECT_FALSE(fs::exists(dir.file("out")));
        }
    }
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OutputFiles, TheNextRunIntoTheFolderRemovesTheLeftoverOfARunThatEndedAndNoOtherFolder) {
    test::TempDir dir;
    writeTable(dir, 100000, 20);
    fs::create_directory(dir.file("out"));
    {
        Background program(runArgs("out/o.shp"), dir);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForShp(program, dir.file("out"), kShpHeader + 100 * kLine))
            << program.wait().describe();
        program.signal(SIGKILL);
        ASSERT_EQ(program.wait().signal, SIGKILL);
    }
    const std::vector<fs::path> left = privateFolders(dir.file("out"));
    ASSERT_EQ(left.size(), 1u);
    const std::string name = left[0].filename().string();
    const std::string dead = name.substr(10, name.rfind('-') - 10);  // .quorvane-PID-XXXXXX
    const std::string owner = readAll(left[0] / ".owner");
    ASSERT_NE(owner.find("\npid " + dead + "\n"), std::string::npos) << owner;
    // The same owner file naming this test, which runs.
    std::string live = owner;
    live.replace(live.find("\npid ") + 5, dead.size(), std::to_string(::getpid()));

    // Folders that are not provably the leftovers of a run that ended, each with a file.
    const fs::path out = dir.file("out");
    const auto folder = [&](const std::string& n, const std::string& ownerText) {
        fs::create_directory(out / n);
        test::writeFile((out / n / "o.dbf").string(), "kept");
        if (!ownerText.empty()) test::writeFile((out / n / ".owner").string(), ownerText);
    };
    const std::string running = ".quorvane-" + std::to_string(::getpid()) + "-Runnin";
    folder(running, live);
    folder(".quorvane-" + dead + "-NoOwnr", "");
    folder(".quorvane-" + dead + "-Others", live);  // the owner file names another process
    folder(".quorvane-" + dead + "-Folder", owner);
    fs::create_directory(out / (".quorvane-" + dead + "-Folder") / "inner");
    folder(".quorvane-kept", owner);  // no process id in the name
    fs::create_directory(dir.file("target"));
    test::writeFile(dir.file("target/.owner"), owner);
    test::writeFile(dir.file("target/o.dbf"), "kept");
    fs::create_directory_symlink(dir.file("target"), out / (".quorvane-" + dead + "-Linked"));
    const std::vector<fs::path> others = privateFolders(out);
    writeTable(dir, 3, 20);

    const test::ProgramResult r = test::runProgram(kProgram, runArgs("out/p.shp"), dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    const std::string told = "quorvane: removed the leftover folder " +
                             (fs::canonical(out) / name).string() +
                             " of a run that ended (process " + dead + ")\n";
    EXPECT_NE(r.err.find(told), std::string::npos) << r.describe();
    EXPECT_EQ(r.err.find("removed the leftover"), r.err.rfind("removed the leftover"))
        << r.describe();
    EXPECT_FALSE(fs::exists(left[0]));
    for (const fs::path& other : others) {
        if (other == left[0]) continue;
        SCOPED_TRACE(other.filename().string());
        EXPECT_EQ(readAll(other / "o.dbf"), "kept");
    }
    EXPECT_TRUE(fs::is_symlink(out / (".quorvane-" + dead + "-Linked")));
    EXPECT_EQ(readAll(dir.file("target/.owner")), owner);
    expectTableRecords(dir.file("out/p.shp"), 3);
}

// --- What the summary reads back.

TEST(OutputFiles, TheSummaryNamesTheShapefileWrittenForAnyCaseOfItsExtension) {
    // "link" is a symbolic link to the folder out.
    for (const char* chosen : {"out/O.SHP", "out/O.Shp", "out/O", "link/O.shp"}) {
        SCOPED_TRACE(chosen);
        test::TempDir dir;
        writeTable(dir, 3, 20);
        fs::create_directory(dir.file("out"));
        fs::create_directory_symlink("out", dir.file("link"));
        const test::ProgramResult r = test::runProgram(kProgram, runArgs(chosen), dir.path());
        ASSERT_EQ(r.status, 0) << r.describe();
        const std::string folder = fs::path(chosen).parent_path().string();
        const std::string shp = (fs::canonical(dir.path()) / folder / "O.shp").string();
        EXPECT_NE(r.out.find("wrote " + shp + ": 3 lines\n"), std::string::npos) << r.describe();
        EXPECT_EQ(entriesStartingWith(dir.file("out"), "O."),
                  (std::vector<std::string>{"O.cpg", "O.dbf", "O.shp", "O.shx"}))
            << "only lower-case companions";
        expectTableRecords(dir.file("out/O.shp"), 3);
        EXPECT_EQ(privateFolders(dir.file("out")), std::vector<fs::path>{});
    }
}

TEST(OutputFiles, AnOutputThatCannotBeReadBackFailsTheSummary) {
    test::TempDir written;
    writeTable(written, 3, 20);
    ASSERT_EQ(test::runProgram(kProgram, runArgs("o.shp"), written.path()).status, 0);
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> change;
        std::string words;
    };
    const Case cases[] = {
        {"gone", [](const test::TempDir& d) { fs::remove(d.file("o.shp")); },
         "o.shp cannot be read: No such file or directory"},
        {"no .dbf", [](const test::TempDir& d) { fs::remove(d.file("o.dbf")); },
         "o.dbf cannot be read"},
        {"a .dbf header without its end",
         [](const test::TempDir& d) { fs::resize_file(d.file("o.dbf"), 40); },
         "o.dbf holds 40 bytes, less than its header of"},
        {"a .dbf cut short",
         [](const test::TempDir& d) {
             fs::resize_file(d.file("o.dbf"), fs::file_size(d.file("o.dbf")) - 10);
         },
         "o.dbf holds"},
        {"an index cut short",
         [](const test::TempDir& d) {
             fs::resize_file(d.file("o.shx"), fs::file_size(d.file("o.shx")) - 8);
         },
         "o.shx holds"},
    };
    const auto store = host::gdal::newShapefileOutputStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
            fs::copy_file(written.file(std::string("o") + ext), dir.file(std::string("o") + ext));
        EXPECT_NE(app::summarizeOutput(store->ReadBack(dir.file("o.SHP"))).find("3 lines"),
                  std::string::npos);
        c.change(dir);
        try {
            app::summarizeOutput(store->ReadBack(dir.file("o.SHP")));
            ADD_FAILURE() << "read back";
        } catch (const app::OutputUnreadable& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(dir.file("o.shp")), std::string::npos) << what;
            EXPECT_NE(what.find(c.words), std::string::npos) << what;
        }
    }
}

}  // namespace
