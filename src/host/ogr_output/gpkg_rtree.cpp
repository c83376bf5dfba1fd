/*
 * Collects the bounding boxes of inserted records and turns them into a finished SQLite R*Tree,
 * written straight into the index's own tables. Boxes move through three stages: pending until
 * their records commit, then a bounded chunk, then packed leaves in a temporary file with only one
 * box per leaf kept in memory. The final build reads the leaves back in the order they were
 * written, numbers them, stacks parent levels on top and adds triggers and the extension row
 * inside one savepoint. Callers add, then commit or drop, and build last; failures inside the
 * savepoint come back as text rather than exceptions.
 */
#include "host/ogr_output/gpkg_rtree.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "host/host_error.h"

namespace host::gdal {
namespace {

// SQLite's own bound on the entries of a new R*Tree's node, and the bytes of one entry of a
// two-dimensional tree (its id and four single-precision reals).
constexpr int kMostCells = 51;
constexpr int kCellBytes = 8 + 4 * 4;

// The tree keeps single-precision bounds, each rounded outward exactly as SQLite rounds the
// values it is given, so that a box always holds its record and the tree is the one SQLite would
// hold.
constexpr double kTowardZero = 1.0 - 1.0 / 8388608.0, kAwayFromZero = 1.0 + 1.0 / 8388608.0;
// The cast rounds to the nearest float, which may lie above v; only then is v scaled down by one
// part in 2^23 and cast again. For a negative v, going down means growing in magnitude, hence the
// choice of factor by sign.
float roundedDown(double v) {
    const auto f = static_cast<float>(v);
    return f > v ? static_cast<float>(v * (v < 0 ? kAwayFromZero : kTowardZero)) : f;
}
// Mirror of roundedDown. For 16777217 the nearest float is 16777216, which is too small, so the
// product 16777219.0000001 is cast instead and gives 16777220.
float roundedUp(double v) {
    const auto f = static_cast<float>(v);
    return f < v ? static_cast<float>(v * (v < 0 ? kTowardZero : kAwayFromZero)) : f;
}

using Entry = GpkgRtree::Entry;
using Group = std::pair<std::size_t, std::size_t>;  // [first, last) of the entries

// The group must not be empty, since its first entry seeds the box. The id is whatever the caller
// wants the box to stand for: a leaf's place in the file or a node's number.
Entry unionOf(const std::vector<Entry>& entries, Group g, std::int64_t id) {
    Entry box{id, entries[g.first].minX, entries[g.first].maxX, entries[g.first].minY,
              entries[g.first].maxY};
    for (std::size_t i = g.first + 1; i < g.second; ++i) {
        box.minX = std::min(box.minX, entries[i].minX);
        box.maxX = std::max(box.maxX, entries[i].maxX);
        box.minY = std::min(box.minY, entries[i].minY);
        box.maxY = std::max(box.maxY, entries[i].maxY);
    }
    return box;
}

// Sort-Tile-Recursive packing: the entries sorted by the centre's x into vertical slices of
// whole nodes, each slice by the centre's y; the groups of at most `capacity` that follow are
// the nodes.
std::vector<Group> packed(std::vector<Entry>& entries, int capacity) {
    // The entries are reordered in place and the groups are index ranges into that new order, so a
    // caller must read them from this same vector before changing it.
    const std::size_t n = entries.size(), cap = static_cast<std::size_t>(capacity);
    if (n == 0) return {};
    // With 1000 entries and a capacity of 51 this gives 20 nodes, 5 slices and 51 * 4 = 204
    // entries a slice; the last slice holds 184 entries, in nodes of 51, 51, 51 and 31.
    const std::size_t nodes = (n + cap - 1) / cap;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
    // A slice is a whole multiple of the capacity, so only the very last node can be left partly
    // filled and the total stays at `nodes`.
    const std::size_t sliceEntries = cap * ((nodes + slices - 1) / slices);
    // Comparing min + max orders by centre without halving, and adding in double keeps the sum of
    // two large floats from overflowing.
    const auto byX = [](const Entry& a, const Entry& b) {
        return double(a.minX) + a.maxX < double(b.minX) + b.maxX;
    };
    const auto byY = [](const Entry& a, const Entry& b) {
        return double(a.minY) + a.maxY < double(b.minY) + b.maxY;
    };
    std::sort(entries.begin(), entries.end(), byX);
    std::vector<Group> groups;
    for (std::size_t s = 0; s < n; s += sliceEntries) {
        const std::size_t end = std::min(n, s + sliceEntries);
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(s),
                  entries.begin() + static_cast<std::ptrdiff_t>(end), byY);
        for (std::size_t g = s; g < end; g += cap) groups.emplace_back(g, std::min(end, g + cap));
    }
    return groups;
}

// Stores the low `bytes` bytes of v, most significant first, whatever the machine's own order: 300
// in two bytes becomes 01 2C.
void putBigEndian(unsigned char* at, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<unsigned char>(v);
}
std::uint64_t bigEndian(const unsigned char* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | at[i];
    return v;
}
// Copying the bytes gives the float's bit pattern without the undefined behaviour of reading it
// through a pointer of another type.
std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A node's stored form: the tree's depth (read from the root only), the count, the entries.
void formatNode(std::vector<unsigned char>& node, int depth, const std::vector<Entry>& entries,
                Group g) {
    // Callers reuse one buffer for many nodes, so the bytes past the last entry must be cleared of
    // the previous node's entries.
    std::fill(node.begin(), node.end(), 0);
    putBigEndian(node.data(), static_cast<std::uint64_t>(depth), 2);
    putBigEndian(node.data() + 2, g.second - g.first, 2);
    unsigned char* cell = node.data() + 4;
    for (std::size_t i = g.first; i < g.second; ++i, cell += kCellBytes) {
        const Entry& e = entries[i];
        // A negative id goes through as its two's complement bits, and reading all eight bytes
        // back and casting restores it.
        putBigEndian(cell, static_cast<std::uint64_t>(e.id), 8);
        putBigEndian(cell + 8, bitsOf(e.minX), 4);
        putBigEndian(cell + 12, bitsOf(e.maxX), 4);
        putBigEndian(cell + 16, bitsOf(e.minY), 4);
        putBigEndian(cell + 20, bitsOf(e.maxY), 4);
    }
}

// Makes an SQL identifier of any table or column name by doubling the quotes inside it: a"b
// becomes "a""b".
std::string quoted(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// Statements on GDAL's own connection; each failure says what SQLite said.
class Sql {
public:
    explicit Sql(sqlite3* db) : db_(db) {}
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before SQLite's buffer is freed; when SQLite supplied no message,
            // the connection's last error stands in.
            const std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw Failure{text};
        }
    }
    // The caller owns the statement returned and must finalize it, which the Statement class does.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw Failure{sqlite3_errmsg(db_)};
        return statement;
    }
    void done(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw Failure{sqlite3_errmsg(db_)};
        // Resetting lets the same prepared statement be bound and run again for the next row.
        sqlite3_reset(statement);
    }
    // Reads the first column of the first row; a query that yields no row counts as a failure.
    std::int64_t integer(const std::string& sql) {
        Statement s(*this, sql);
        if (sqlite3_step(s.get()) != SQLITE_ROW) throw Failure{sqlite3_errmsg(db_)};
        return sqlite3_column_int64(s.get(), 0);
    }
    struct Failure {
        std::string text;
    };
    // Finalizes its statement on every way out, exceptions included; copying is barred because two
    // owners would finalize it twice.
    class Statement {
    public:
        Statement(Sql& sql, const std::string& text) : s_(sql.prepare(text)) {}
        ~Statement() { sqlite3_finalize(s_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const { return s_; }

    private:
        sqlite3_stmt* s_;
    };

private:
    sqlite3* db_;
};

// The connection stays GDAL's: it is borrowed here and must not be closed.
sqlite3* connectionOf(GDALDataset& dataset) {
    auto* db = static_cast<sqlite3*>(dataset.GetInternalHandle("SQLITE_HANDLE"));
    if (!db) {
        raiseHost(err::kHostFailure, "GDAL gives no SQLite connection of the GeoPackage " +
                                         std::string(dataset.GetDescription()));
    }
    return db;
}

}  // namespace

// The names are copied, but the dataset is held by reference and must outlive this object, because
// build() asks it for the connection again.
GpkgRtree::GpkgRtree(GDALDataset& dataset, OGRLayer& layer, std::size_t chunkEntries)
    : dataset_(dataset),
      table_(layer.GetName()),
      geometry_(layer.GetGeometryColumn()),
      fid_(layer.GetFIDColumn()),
      chunkEntries_(chunkEntries) {
    Sql sql(connectionOf(dataset));
    std::int64_t pageBytes = 0;
    try {
        pageBytes = sql.integer("PRAGMA page_size");
    } catch (const Sql::Failure& f) {
        raiseHost(err::kHostFailure, "Reading the GeoPackage's page size failed: " + f.text);
    }
    // SQLite's size for the nodes of a tree it creates in such pages.
    nodeBytes_ =
        static_cast<int>(std::min<std::int64_t>(pageBytes - 64, 4 + kCellBytes * kMostCells));
    // A 4096-byte page gives nodes of min(4032, 1228) = 1228 bytes and 51 entries; a 1024-byte
    // page gives 960 bytes and 956 / 24 = 39 entries.
    capacity_ = (nodeBytes_ - 4) / kCellBytes;
    // With one entry a node, each level would be as long as the one below it and the loop in
    // writeTree would never reach a root.
    if (capacity_ < 2)
        raiseHost(err::kHostFailure, "The GeoPackage's pages of " + std::to_string(pageBytes) +
                                         " bytes hold no spatial index");
}

GpkgRtree::~GpkgRtree() {
    // Closing a file made by tmpfile also deletes it.
    if (leafFile_) std::fclose(leafFile_);
}

void GpkgRtree::add(std::int64_t fid, const OGRGeometry* geometry) {
    // The triggers written later skip null and empty geometries too, so the packed index and later
    // edits follow the same rule.
    if (!geometry || geometry->IsEmpty()) return;
    OGREnvelope box;
    geometry->getEnvelope(&box);
    pending_.push_back({fid, roundedDown(box.MinX), roundedUp(box.MaxX), roundedDown(box.MinY),
                        roundedUp(box.MaxY)});
}

void GpkgRtree::committed() {
    // The chunk is packed before the new boxes join it, so it exceeds its bound only when a single
    // commit does. With 1,000,000 boxes held and 100,000 pending, the million is packed and the
    // chunk restarts with 100,000.
    if (chunk_.size() + pending_.size() > chunkEntries_) packChunk();
    // Reserved once: clearing the chunk after packing keeps its memory, so the capacity is zero
    // only before the first use.
    if (chunk_.capacity() == 0) chunk_.reserve(chunkEntries_);
    chunk_.insert(chunk_.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

// Boxes already moved to the chunk or packed into leaves belong to committed records and are left
// alone.
void GpkgRtree::dropUncommitted() { pending_.clear(); }

void GpkgRtree::packChunk() {
    if (chunk_.empty()) return;
    // The file is made only when there is something to pack, so a layer without boxes never has
    // one, and writeTree checks for that.
    if (!leafFile_ && !(leafFile_ = std::tmpfile()))
        raiseHost(err::kHostFailure, "Making a temporary file for the spatial index failed: " +
                                         std::string(std::strerror(errno)));
    std::vector<unsigned char> node(static_cast<std::size_t>(nodeBytes_));
    for (const Group& g : packed(chunk_, capacity_)) {
        formatNode(node, 0, chunk_, g);
        if (std::fwrite(node.data(), node.size(), 1, leafFile_) != 1)
            raiseHost(err::kHostFailure, "Writing the spatial index's temporary file failed: " +
                                             std::string(std::strerror(errno)));
        // The leaf's box is appended in step with its bytes in the file; writeTree relies on the
        // two orders matching.
        leaves_.push_back(unionOf(chunk_, g, static_cast<std::int64_t>(leaves_.size())));
    }
    chunk_.clear();
}

std::optional<std::string> GpkgRtree::build() {
    if (built_) return std::nullopt;
    // Set before the work starts, so a later call does nothing, whatever the first one returned.
    built_ = true;
    try {
        // Packs the committed remainder that never filled a chunk. Boxes still pending are not
        // part of the index.
        packChunk();
    } catch (const HostError& e) {
        return e.description();
    }
    return writeTree();
}

std::optional<std::string> GpkgRtree::writeTree() {
    sqlite3* db = connectionOf(dataset_);
    Sql sql(db);
    // A table "roads" with the column "geom" gets "rtree_roads_geom"; the suffixes for its node,
    // rowid and parent tables must be added before quoting.
    const std::string rtree = "rtree_" + table_ + "_" + geometry_;
    const std::string t = quoted(table_), g = quoted(geometry_), id = quoted(fid_);
    const std::string r = quoted(rtree);
    try {
        // A savepoint works whether or not a transaction is already open on GDAL's connection,
        // where BEGIN would fail inside one.
        sql.exec("SAVEPOINT quorvane_rtree");
    } catch (const Sql::Failure& f) {
        return "starting the spatial index's transaction failed: " + f.text;
    }
    try {
        // This also creates the three tables behind the index and an empty root as node 1, which
        // the statements below fill directly.
        sql.exec("CREATE VIRTUAL TABLE " + r + " USING rtree(id, minx, maxx, miny, maxy)");
        const std::int64_t rootBytes = sql.integer("SELECT length(data) FROM " +
                                                   quoted(rtree + "_node") + " WHERE nodeno = 1");
        // The leaves were formatted with the computed size long before this point, so a tree whose
        // nodes differ in size could not read them.
        if (rootBytes != nodeBytes_) {
            throw Sql::Failure{"SQLite made nodes of " + std::to_string(rootBytes) +
                               " bytes where " + std::to_string(nodeBytes_) + " were expected"};
        }
        // OR REPLACE is needed for node 1, whose row exists since the tree was created.
        Sql::Statement node(sql,
                            "INSERT OR REPLACE INTO " + quoted(rtree + "_node") + " VALUES (?, ?)");
        Sql::Statement rowid(sql, "INSERT INTO " + quoted(rtree + "_rowid") + " VALUES (?, ?)");
        Sql::Statement parent(sql, "INSERT INTO " + quoted(rtree + "_parent") + " VALUES (?, ?)");
        // SQLITE_STATIC makes SQLite read the buffer in place, which holds because the statement
        // is run before the buffer is filled again.
        const auto writeNode = [&](std::int64_t number, const std::vector<unsigned char>& data) {
            sqlite3_bind_int64(node.get(), 1, number);
            sqlite3_bind_blob(node.get(), 2, data.data(), static_cast<int>(data.size()),
                              SQLITE_STATIC);
            sql.done(node.get());
        };
        // Serves both tables: a record's id to its leaf in the rowid table, and a node to the node
        // above it in the parent table.
        const auto link = [&](sqlite3_stmt* s, std::int64_t child, std::int64_t parentNode) {
            sqlite3_bind_int64(s, 1, child);
            sqlite3_bind_int64(s, 2, parentNode);
            sql.done(s);
        };

        // The leaves, from the file: the root itself when one holds every record, else nodes
        // 2, 3, ... (node 1 is always the root).
        std::vector<unsigned char> data(static_cast<std::size_t>(nodeBytes_));
        // False for an empty index too, where there are no leaves at all.
        const bool rootIsLeaf = leaves_.size() == 1;
        // Besides going back to the start, the seek is required by C between writing a stream and
        // reading from it.
        if (leafFile_ && std::fseek(leafFile_, 0, SEEK_SET) != 0)
            throw Sql::Failure{std::string("reading back its leaves failed: ") +
                               std::strerror(errno)};
        std::int64_t next = 2;
        for (Entry& leaf : leaves_) {
            if (std::fread(data.data(), data.size(), 1, leafFile_) != 1)
                throw Sql::Failure{"reading back its leaves failed"};
            // The place in the file gives way to the final node number. The stored bytes hold no
            // number of their own, so they are written unchanged.
            leaf.id = rootIsLeaf ? 1 : next++;
            writeNode(leaf.id, data);
            const auto cells = static_cast<int>(bigEndian(data.data() + 2, 2));
            // The record ids are no longer in memory, so they are taken from the first eight bytes
            // of each stored entry.
            for (int c = 0; c < cells; ++c) {
                link(rowid.get(),
                     static_cast<std::int64_t>(bigEndian(data.data() + 4 + c * kCellBytes, 8)),
                     leaf.id);
            }
        }
        // The levels above, packed as the leaves were, up to the root's children.
        std::vector<Entry> level = rootIsLeaf ? std::vector<Entry>{} : std::move(leaves_);
        int depth = 0;
        // 19608 leaves at 51 a node become 385 nodes, then 8, which fit in the root; depth ends at
        // 2 and the root is stored with depth 3.
        while (level.size() > static_cast<std::size_t>(capacity_)) {
            std::vector<Entry> above;
            for (const Group& group : packed(level, capacity_)) {
                const std::int64_t number = next++;
                formatNode(data, 0, level, group);
                writeNode(number, data);
                // Packing has reordered the level, so children are looked up through the group's
                // range, and their ids are already node numbers.
                for (std::size_t i = group.first; i < group.second; ++i)
                    link(parent.get(), level[i].id, number);
                above.push_back(unionOf(level, group, number));
            }
            level = std::move(above);
            ++depth;
        }
        // The level is empty when the single leaf is already the root or when there are no
        // records, and then the empty root SQLite made stays. With 2 to 51 leaves in nodes of 51,
        // the loop above never runs and the root gets depth 1.
        if (!level.empty()) {
            const Group all{0, level.size()};
            formatNode(data, depth + 1, level, all);
            writeNode(1, data);
            for (const Entry& child : level) link(parent.get(), child.id, 1);
        }

        // The triggers that keep it in step with the table's later edits, and its extension.
        const std::string values = " VALUES (NEW." + id + ",ST_MinX(NEW." + g + "), ST_MaxX(NEW." +
                                   g + "),ST_MinY(NEW." + g + "), ST_MaxY(NEW." + g + "))";
        const auto trigger = [&](const std::string& suffix, const std::string& rest) {
            sql.exec("CREATE TRIGGER " + quoted(rtree + "_" + suffix) + " " + rest);
        };
        // Both fragments are appended right after a column name, so they open with the operator
        // that tests it.
        const std::string geometryNot = " NOTNULL AND NOT ST_IsEmpty(NEW." + g + ")";
        const std::string geometryNone = " ISNULL OR ST_IsEmpty(NEW." + g + ")";
        trigger("insert", "AFTER INSERT ON " + t + " WHEN (new." + g +
                              " NOT NULL AND NOT ST_IsEmpty(NEW." + g +
                              ")) BEGIN INSERT OR REPLACE INTO " + r + values + "; END");
        // The first two update triggers cover an unchanged id: a usable geometry replaces the
        // entry, a null or empty one removes it.
        trigger("update1", "AFTER UPDATE OF " + g + " ON " + t + " WHEN OLD." + id + " = NEW." +
                               id + " AND (NEW." + g + geometryNot +
                               ") BEGIN INSERT OR REPLACE INTO " + r + values + "; END");
        trigger("update2", "AFTER UPDATE OF " + g + " ON " + t + " WHEN OLD." + id + " = NEW." +
                               id + " AND (NEW." + g + geometryNone + ") BEGIN DELETE FROM " + r +
                               " WHERE id = OLD." + id + "; END");
        // When the id changes, the entry under the old id has to go, or the index would point at a
        // record that is no longer there.
        trigger("update3", "AFTER UPDATE ON " + t + " WHEN OLD." + id + " != NEW." + id +
                               " AND (NEW." + g + geometryNot + ") BEGIN DELETE FROM " + r +
                               " WHERE id = OLD." + id + "; INSERT OR REPLACE INTO " + r + values +
                               "; END");
        // Removes both ids, so that no entry is left under the new one for a record without a
        // shape.
        trigger("update4", "AFTER UPDATE ON " + t + " WHEN OLD." + id + " != NEW." + id +
                               " AND (NEW." + g + geometryNone + ") BEGIN DELETE FROM " + r +
                               " WHERE id IN (OLD." + id + ", NEW." + id + "); END");
        trigger("delete", "AFTER DELETE ON " + t + " WHEN old." + g +
                              " NOT NULL BEGIN DELETE FROM " + r + " WHERE id = OLD." + id +
                              "; END");
        // The GeoPackage may not have this table yet, and the row below needs it.
        sql.exec(
            "CREATE TABLE IF NOT EXISTS gpkg_extensions (table_name TEXT,column_name TEXT,"
            "extension_name TEXT NOT NULL,definition TEXT NOT NULL,scope TEXT NOT NULL,"
            "CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name))");
        // A row already present for this table and column breaks the UNIQUE constraint above, and
        // the failure then undoes the whole index.
        Sql::Statement extension(sql,
                                 "INSERT INTO gpkg_extensions (table_name, column_name, "
                                 "extension_name, definition, scope) VALUES (?, ?, "
                                 "'gpkg_rtree_index', "
                                 "'http://www.geopackage.org/spec120/#extension_rtree', "
                                 "'write-only')");
        sqlite3_bind_text(extension.get(), 1, table_.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(extension.get(), 2, geometry_.c_str(), -1, SQLITE_STATIC);
        sql.done(extension.get());
        // If the savepoint opened the transaction, this commits it; inside an outer transaction
        // the changes wait for that one.
        sql.exec("RELEASE quorvane_rtree");
        return std::nullopt;
    } catch (const Sql::Failure& f) {
        try {
            // The prepared statements were finalized as the exception left the block. ROLLBACK TO
            // undoes the changes but keeps the savepoint open, so RELEASE must follow to remove
            // it.
            sql.exec("ROLLBACK TO quorvane_rtree");
            sql.exec("RELEASE quorvane_rtree");
        } catch (const Sql::Failure&) {
            // What SQLite said first is what the caller is told.
        }
        return "writing the spatial index " + rtree + " failed: " + f.text;
    }
}

}  // namespace host::gdal
