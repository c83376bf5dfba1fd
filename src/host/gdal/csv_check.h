#pragma once
#include <ogr_feature.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::gdal {

// A second reading of a CSV file, record for record beside GDAL's driver and by its rules (the
// separator, quotes that may hold separators, line breaks and doubled quotes, empty lines passed
// over, a byte order mark): what the driver gives is checked against the text the file holds.
// The driver warns only once per layer of a value it did not take, and then leaves the field
// empty; it drops or shifts the values of a row longer or shorter than the header; and it takes
// a read error of the file for its end.
//
// Made only for a local file whose header reads as the layer's field names (the same separator,
// the same columns): otherwise nothing can be checked, and `make` gives nothing.
class CsvCheck {
public:
    // What one record's check found.
    struct Verdict {
        std::string recordRefused;                        // the record as a whole: why
        std::vector<std::pair<int, std::string>> fields;  // values not as the file holds them
        std::string readFailure;  // the file and the driver disagree: the reading cannot go on
    };

    static std::unique_ptr<CsvCheck> make(const std::string& path, const OGRFeatureDefn& defn);
    ~CsvCheck();
    CsvCheck(const CsvCheck&) = delete;
    CsvCheck& operator=(const CsvCheck&) = delete;

    // The record the driver gave with id `fid` (1 for the first after the header), against the
    // file's; records before it are passed over, and reading starts again for an earlier one.
    Verdict check(const OGRFeature& feature);
    // Passes over the records up to `fid`, one the driver gave but was refused before its check.
    void passOver(std::int64_t fid);
    // Where the driver's records end: why the reading is incomplete when the file holds more,
    // empty when it holds no more.
    std::string atEnd();

    // The file's separator, the one its header was read with.
    char delimiter() const { return delimiter_; }

    // The values of one record's text, as the driver splits it: views into `record` or
    // `unquoted`, which holds the values that had quotes, never longer than the record.
    static void split(std::string_view record, char delimiter,
                      std::vector<std::string_view>& tokens, std::string& unquoted);
    // Judges the value the driver gave field `i` of `feature` from `token`, the file's text:
    // a value not as the file holds it goes to the verdict's fields; one that tells the file and
    // the driver disagree to its readFailure (false then).
    static bool judge(std::string_view token, const OGRFeature& feature, int i, Verdict& verdict);
    // Whether a record of `count` values fits a header of `columns`: empty values past them lose
    // nothing. Why not, else empty.
    static std::string misfit(std::vector<std::string_view>& tokens, std::size_t columns);

private:
    CsvCheck(std::string path, const OGRFeatureDefn& defn, char delimiter);
    bool rewind();
    bool refill();
    bool readLine(std::string& line);
    bool nextRecord();  // into tokens_; false at the end or on a read error (failure_)

    std::string path_;
    const OGRFeatureDefn& defn_;
    char delimiter_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t offset_ = 0;  // of the buffer's end in the file
    bool eof_ = false;
    std::string line_, record_;
    std::vector<std::string_view> tokens_;  // the record's values, into line_ or unquoted_
    std::string unquoted_;
    std::size_t columns_ = 0;
    std::vector<const OGRFieldDefn*> fields_;  // the layer's, by column
    std::int64_t next_ = 1;                    // the id of the record nextRecord reads
    std::string failure_;                      // why the file could not be read further
};

}  // namespace host::gdal
