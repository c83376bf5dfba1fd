#pragma once
#include <ogr_feature.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/gdal/csv_check.h"
#include "host/gdal/records.h"

namespace host::gdal {

// One record of a CSV file as GDAL's CSV driver would give it, read by CsvReader.
struct CsvRecord {
    // What GDAL would say while reading it, in order: its warnings of a value it did not take
    // (`once`: said only for the first record of the layer that gives one, and then no more).
    struct Said {
        std::string text;
        bool once = false;
    };
    std::int64_t fid = 0;
    ReadValues values;
    std::vector<Said> said;
    CsvCheck::Verdict verdict;  // as CsvCheck judges the driver's record against the file
};

// Reads a CSV file that GDAL's CSV driver opened (its layer's fields, typed by the driver, and
// the separator its header was read with) the way the driver and CsvCheck read it together,
// with the file cut into chunks at record boundaries (quoted line breaks included) and the
// chunks parsed on worker threads. Only for layers of plain fields (integers, 64-bit integers,
// reals, text) and no geometry, from a local regular file: make() gives nothing otherwise, and
// the driver reads the file.
class CsvReader {
public:
    static std::unique_ptr<CsvReader> make(const std::string& path, OGRFeatureDefn& defn,
                                           char delimiter);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record in the file's order, the caller's until the next call (whose values it may
    // swap for storage of its own to be reused); nothing at the end.
    CsvRecord* next();
    // After the end: why the file could not be read to its end, empty when it was.
    const std::string& failure() const { return failure_; }

private:
    struct Chunk;
    CsvReader(int fd, std::string path, OGRFeatureDefn& defn, char delimiter);
    void split();
    void work();
    void parse(Chunk& chunk) const;

    int fd_;
    std::string path_;
    OGRFeatureDefn& defn_;
    char delimiter_;
    unsigned workers_ = 1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Chunk>> queue_;  // cut, not yet parsed
    std::map<std::uint64_t, std::unique_ptr<Chunk>> parsed_;
    // Chunks the consumer finished, to be cut again into their storage: the records' values
    // and texts keep their room from one chunk to the next.
    std::vector<std::unique_ptr<Chunk>> spare_;
    std::uint64_t cut_ = 0;    // chunks cut so far
    std::uint64_t taken_ = 0;  // chunks the consumer finished
    bool cutAll_ = false;      // the splitter reached the end of the file
    std::string readFailure_;  // the splitter's, under the lock
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::unique_ptr<Chunk> current_;
    std::size_t position_ = 0;
    std::string failure_;
};

}  // namespace host::gdal
