#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::gdal {

class ShapefileWriter;

// A shapefile the store writes in a private folder beside its chosen name and moves into place
// once it is complete, so that a run killed or crashed midway leaves the chosen name free and a
// reader never finds it half written. `base.shp` is written in that folder (by GDAL, or by our
// own writer, which the staged shapefile then owns), so the layer bears the chosen name; the class
// reports the chosen path throughout.
class StagedShapefile {
public:
    // Makes the private folder in `folder` for the shapefile `base` (a name, no extension).
    // Fails with a host error when the folder does not allow it.
    StagedShapefile(const std::string& folder, const std::string& base);
    // Removes the private folder with what is left in it, unless it keeps an output that could
    // not be moved into place.
    ~StagedShapefile();
    StagedShapefile(const StagedShapefile&) = delete;
    StagedShapefile& operator=(const StagedShapefile&) = delete;

    // The chosen .shp, as the store reports it.
    const std::string& chosenPath() const { return chosen_; }
    // The .shp written; it is the chosen one once the files are in place.
    std::string writtenPath() const { return written_ + ".shp"; }
    // Our writer, writing at writtenPath(); nothing while GDAL writes the files.
    void setWriter(std::unique_ptr<ShapefileWriter> writer);
    ShapefileWriter* writer() const { return writer_.get(); }
    bool inPlace() const { return inPlace_; }

    // The .dbf's layout GDAL writes, from the field definitions: its header and record lengths
    // in bytes. (Our writer tells each record's, a widened field included.)
    void setDbfLayout(std::int64_t headerLength, std::int64_t recordLength);
    // Writes a complete empty shapefile of the same definition at a .shp path. GDAL writes a
    // .dbf's header only when it closes it, so an output of no records it wrote is put in place
    // as that (our writer's files are complete from the start).
    void setEmptyWriter(std::function<void(const std::string& shpPath)> writer);

    std::int64_t records() const { return records_; }
    // What passing the file size limit with one more record of `shapeBytes` would mean, in a
    // sentence naming the file; nothing when the record fits.
    std::optional<std::string> wouldPassLimit(std::uint64_t shapeBytes) const;
    // The same with the .dbf's header and record length that record makes (a field widened).
    std::optional<std::string> wouldPassLimit(std::uint64_t shapeBytes, std::int64_t dbfHeader,
                                              std::int64_t dbfRecord) const;
    // Counts a record written with `shapeBytes` in the .shp.
    void noteWritten(std::uint64_t shapeBytes);

    // Where the files disagree with each other or with the records written, read from outside
    // GDAL; empty when they agree. Names the files by the chosen name.
    std::string disagreement() const;
    // Remembers a disagreement the caller has reported, so that it is not told twice.
    void noteReported(const std::string& problem) { reported_ = problem; }

    // The records the files hold after our writer cut them back to those on disk.
    void noteSalvaged(std::int64_t records) { records_ = records; }
    // Nothing of the output is to go under the chosen name (its files are incomplete); the
    // private folder goes with them. Tells `why` with that, unless it is empty.
    void abandon(const std::string& why);
    bool abandoned() const { return abandoned_; }
    // "nothing is put in place at <chosen .shp>", for reports.
    std::string nothingInPlace() const;

    // Moves the files into place under the chosen name, flushed to disk, the .shp last (a
    // reader finds nothing or the whole set); never over a file that appeared meanwhile. Fails
    // with a host error naming the file that appeared (the files then wait in the private
    // folder, whose path the error gives) or the sync or move that failed (what moved is moved
    // back, and nothing is in place). Does nothing once they are in place.
    void putInPlace();
    // After GDAL has closed its dataset, or the last user of our writer's files has gone: tells
    // what GDAL said while closing (`atClose`), completes and closes our writer's files, checks
    // the files again and puts them in place if that has not happened and they agree, telling
    // every problem as a notice (nobody can be failed any more). Files that disagree are not put
    // in place.
    void closed(const std::vector<std::string>& atClose);

private:
    std::string folder_;   // the chosen folder
    std::string base_;     // the chosen base name
    std::string chosen_;   // folder/base.shp
    std::string private_;  // the private folder
    std::string written_;  // where the files are written, without extension
    std::unique_ptr<ShapefileWriter> writer_;
    std::function<void(const std::string&)> emptyWriter_;
    std::int64_t records_ = 0;
    std::uint64_t shpBytes_ = 100;
    std::int64_t dbfHeader_ = 0, dbfRecord_ = 0;
    std::string reported_;
    bool inPlace_ = false;
    bool closed_ = false;
    bool kept_ = false;       // a file that appeared left the output in the private folder
    bool abandoned_ = false;  // the files are incomplete: nothing goes in place

    std::vector<std::string> filesToMoveOrNone() const;
};

}  // namespace host::gdal
