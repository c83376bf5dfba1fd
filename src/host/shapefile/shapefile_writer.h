#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/shapefile/dbf_record.h"
#include "host/shapefile/write_behind.h"

namespace host::gdal {

// Writes one line shapefile (.shp, .shx, .dbf, .cpg, .prj) in one sequential pass, byte for byte
// as GDAL's shapefile driver writes the same features with ENCODING=UTF-8, the .dbf header's date
// (today, UTC) aside. Records go through large buffers; the .shx is written as the records come,
// so memory stays flat in the number of records; the headers (lengths, bounding box, record
// count) are completed with positioned writes. A full buffer is written on a thread of its own
// (WriteBehind) while the next fills, and the texts of the .dbf's reals, most of a record's cost,
// are made there in the buffer before it is written; what a record fails with is decided as it is
// prepared. A field that a value is too wide for widens as
// the driver widens it (text up to 254 bytes, integers), rewriting the records before in place.
//
// Every failure is a host error naming the file and the system's reason.
class ShapefileWriter {
public:
    enum class ShapeType : std::int32_t { PolyLine = 3, PolyLineZ = 13 };

    // What one more record would make the files hold.
    struct RecordSizes {
        std::uint64_t shpBytes = 0;  // the record in the .shp, its header included
        std::int64_t dbfHeader = 0;  // the .dbf's header length with it
        std::int64_t dbfRecord = 0;  // the .dbf's record length with it
    };

    // Creates the files at `writtenBase` (a path without extension; none of them may exist),
    // complete as a shapefile of no records. `fields` are the .dbf's fields as the driver would
    // make them; `prj` the .prj text, none when empty. Errors name the files as `shownBase` plus
    // the extension.
    ShapefileWriter(std::string writtenBase, std::string shownBase, ShapeType type,
                    const std::vector<DbfField>& fields, const std::string& prj);
    ~ShapefileWriter();
    ShapefileWriter(const ShapefileWriter&) = delete;
    ShapefileWriter& operator=(const ShapefileWriter&) = delete;

    // Makes `record` ready to append, writing nothing. Fails for a record of another number of
    // values than the fields and for a coordinate that is not finite.
    RecordSizes prepare(const LineRecord& record);
    // Appends the prepared record. What was not written as the record holds it (a number wider
    // than its field, text past 254 bytes, a year past 9999) is returned, as the driver would
    // warn of it; empty when everything was.
    std::string append();

    // Writes what is buffered and completes the headers for the records appended so far: the
    // files on disk are then a whole shapefile. The files stay open for more.
    void sync();
    // After a write failed: writes what is buffered where it still can, cuts the three files back
    // to the records that reached all of them whole, and completes the headers for those: the
    // files are again a whole shapefile, of the records returned, and take no more. Fails with a
    // host error when they cannot be made whole (a write failed while a field was widened, or
    // cutting or completing them fails too).
    std::int64_t salvage();
    // sync (unless salvage made the files whole), then flushes the files to disk and closes
    // them; nothing more can be appended. When the sync fails, the files stay open for a
    // salvage (finished() is false); once they are being closed, it does nothing the second
    // time.
    void finish();

    bool finished() const { return finished_; }
    bool salvaged() const { return salvaged_; }
    // Whether a write to the files failed since they were last made whole.
    bool writeFailed() const;
    std::int64_t records() const { return records_; }
    std::int64_t dbfHeaderLength() const;
    std::int64_t dbfRecordLength() const;

private:
    class File;
    // How a field's values are formatted; the .dbf type, width and decimals.
    struct Field {
        enum class Kind { Integer, Real, Text, Date, Fid } kind;
        char type;
        int width;
        int decimals;
        int index;             // of the record's values; -1 for the driver's FID
        bool float32 = false;  // a real whose values are floats, exact as floats
    };
    struct Bounds {
        double min[4] = {}, max[4] = {};  // x, y, z, m
    };
    // The header's box after a number of records, and where the .shp then ended: a salvage
    // recomputes the box of the records it keeps from the last one before them.
    struct Checkpoint {
        std::int64_t records = 0;
        std::uint64_t shpLength = 0;
        Bounds bounds;
    };

    void requireOpen() const;
    void formatShape(const LineShape& shape);
    void formatAttributes(std::span<const DbfValue> values);
    void formatField(const DbfValue& value, const Field& field, char* at);
    void widenDbf();
    void writeDbfHeader();
    void mainHeader(char* header) const;  // the .shp's and .shx's, the file length aside
    void writeOut();
    void completeHeaders(bool dbfMarkOptional);
    std::uint64_t shpEndOfRecords(std::int64_t records);
    Bounds boundsOfRecords(std::int64_t records);

    std::string shown_;
    ShapeType type_;
    std::unique_ptr<WriteBehind> behind_;  // before the files, which wait for it as they go
    std::unique_ptr<File> shp_, shx_, dbf_;
    std::vector<std::string> names_;
    std::size_t valueCount_ = 0;       // a record's values: one for each field it was made with
    std::vector<Field> fields_;        // as the .dbf holds them now
    std::vector<Field> pending_;       // as the prepared record needs them
    std::vector<char> record_;         // the prepared .dbf record
    std::vector<char> header_;         // the .dbf header as last written
    std::vector<LaterReal> deferred_;  // of the prepared record, placed in record_
    std::vector<char> shape_;          // the prepared .shp record
    // The prepared record's parts: the first vertex of each and the one after its last.
    std::vector<std::pair<std::size_t, std::size_t>> partRanges_;
    std::string notWritten_;  // of the prepared record
    Bounds shapeBounds_;      // of the prepared record
    bool shapeNull_ = true;
    bool prepared_ = false;
    bool finished_ = false;
    bool salvaged_ = false;
    bool widening_ = false;  // the .dbf's records are being rewritten in place
    std::vector<Checkpoint> checkpoints_;
    std::int64_t records_ = 0;
    std::uint64_t shpLength_ = 100;
    Bounds bounds_;  // of every record appended, as the .shp header holds them
    unsigned char date_[3] = {};
};

}  // namespace host::gdal
