// The job floor of the benchmark's table case: the whole job the program does for it (read the
// CSV with its .csvt, make each row's two-point line from SX/SY to EX/EY, add Dist_2D, Dist_3D and
// the six coordinate fields, write the .shp, .shx and .dbf) done plainly and in parallel, with the
// standard library only. The file is cut into chunks at line breaks, each thread parses its chunks
// and formats their records into its own buffers, and writes them at their offsets, which are
// known since every record has the same size. It knows only what the bench's table holds (no
// quoted values, integers, reals and text as its .csvt says), checks nothing a user's data would
// need, and is the time no run of the program can beat by much.
//
// Usage: quorvane_job_floor CSV OUTPUT.shp [THREADS]
// Prints "features N".

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One column of the .dbf. Integers and reals both carry type 'N', so real is what tells the record
// loop whether to call formatReal or formatInteger.
struct Field {
    std::string name;
    char type;  // 'N' or 'C'
    int width;
    int decimals;
    bool real;
};

// In bytes: 4 for the type, 32 for the box, 4 each for the part count, the point count and the
// part's start, and 32 for the points, which makes 80. With its 8-byte record header a line takes
// 88 bytes in the .shp.
constexpr int kShapeContent = 80;  // type, box, one part, two points
constexpr int kShapeRecord = 8 + kShapeContent;
constexpr double kInf = std::numeric_limits<double>::infinity();

[[noreturn]] void die(const std::string& what) {
    std::cerr << "quorvane_job_floor: " << what << "\n";
    std::exit(1);
}

// Keeps empty tokens: "a,,b" gives three, a trailing separator gives an empty last one, and an
// empty line gives one empty token. The results are views into the line's storage, which has to
// outlive them.
std::vector<std::string_view> splitLine(std::string_view line, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        out.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::string_view unquote(std::string_view t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

// The shape files mix byte orders: record headers, lengths and offsets are big-endian, types and
// counts little-endian. 9994 is stored here as 00 00 27 0A.
void putBE32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (24 - 8 * i));
}
void putLE32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}
void putLE16(char* at, std::uint16_t v) {
    at[0] = static_cast<char>(v);
    at[1] = static_cast<char>(v >> 8);
}
// Copied bytewise because the doubles land on offsets such as 12 and 20, which are not aligned for
// one. The bytes keep the machine's order, so the file's little-endian doubles need a
// little-endian machine.
void putDouble(char* at, double v) { std::memcpy(at, &v, 8); }

// A real right-aligned in its field: with its decimals where that text reads back as the value,
// otherwise its shortest text that does.
void formatReal(char* at, double v, int width, int decimals) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    double back = 0;
    std::from_chars(text, r.ptr, back);
    // With 15 decimals 0.1 reads back as itself and stays padded with zeros, while a third loses
    // its last digit and becomes 0.3333333333333333.
    if (back != v) r = std::to_chars(text, text + sizeof text, v);
    // The cap at the width keeps width - n from going below zero, which would make the padding's
    // size wrap to a huge count.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(r.ptr - text), width);
    std::memset(at, ' ', width - n);
    std::memcpy(at + width - n, text, n);
}

// The token is parsed and printed again, so "007" is written as 7. A text with no leading number
// leaves v at 0, and so an empty token is written as 0, not as blanks.
void formatInteger(char* at, std::string_view t, int width) {
    std::int64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(r.ptr - text), width);
    std::memset(at, ' ', width - n);
    std::memcpy(at + width - n, text, n);
}

double number(std::string_view t) {
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// Starts inside out, so the first point sets all four sides and merging the box of an empty chunk
// changes nothing.
struct Box {
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    void add(double x, double y) {
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    void add(const Box& b) {
        minX = std::min(minX, b.minX), minY = std::min(minY, b.minY);
        maxX = std::max(maxX, b.maxX), maxY = std::max(maxY, b.maxY);
    }
};

// Opening with both in and out neither creates nor truncates, so the file must already exist and
// the other chunks' bytes survive. Each call has its own stream and position, which lets threads
// write separate ranges of one file in any order.
void writeAt(const std::string& path, std::uint64_t offset, const std::vector<char>& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test so that a failure while flushing the last buffer is reported too.
    f.close();
    if (!f) die("writing " + path + " failed");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) die("usage: quorvane_job_floor CSV OUTPUT.shp [THREADS]");
    const std::string csv = argv[1];
    std::string base = argv[2];
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".shp") == 0)
        base.resize(base.size() - 4);
    unsigned threads = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3]))
                                : std::max(1u, std::thread::hardware_concurrency());
    // A thread count of 0 on the command line becomes 1; otherwise there would be no chunks and no
    // thread to run them.
    threads = std::max(1u, threads);

    std::ifstream in(csv, std::ios::binary);
    if (!in) die("cannot open " + csv);
    // The whole file stays in memory to the end: the header names, chunk texts and tokens are
    // views into this string, so it must not change after this.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replaces a four-character extension: "t.csv" leads to "t.csvt".
    std::ifstream tin(csv.substr(0, csv.size() - 4) + ".csvt");
    std::string typesLine;
    if (!tin || !std::getline(tin, typesLine)) die("no .csvt beside " + csv);

    const std::size_t headerEnd = data.find('\n');
    if (headerEnd == std::string::npos) die("no header in " + csv);
    std::string_view header(data.data(), headerEnd);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    const auto names = splitLine(header, ',');
    const auto types = splitLine(typesLine, ',');
    if (types.size() != names.size()) die("the .csvt does not type every column");
    std::vector<Field> fields;
    // Holds the column index of each coordinate, in the order the record loop's c[0] to c[5] rely
    // on. An entry that finds no column stays 0, so the table has to hold all six names.
    std::array<int, 6> coord{};  // SX SY SZ EX EY EZ
    const char* coordNames[] = {"SX", "SY", "SZ", "EX", "EY", "EZ"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string type(unquote(types[i]));
        const std::string name(unquote(names[i]));
        // The type must match exactly; anything other than Integer or Real, a type with a width
        // included, becomes a text field of 50 bytes.
        if (type == "Integer")
            fields.push_back({name, 'N', 9, 0, false});
        else if (type == "Real")
            fields.push_back({name, 'N', 24, 15, true});
        else
            fields.push_back({name, 'C', 50, 0, false});
        for (int c = 0; c < 6; ++c)
            if (name == coordNames[c]) coord[c] = static_cast<int>(i);
    }
    // Taken before the eight computed fields are appended: fields below this index come from the
    // CSV's tokens, those from it on from the derived values.
    const std::size_t columns = fields.size();
    for (const char* n :
         {"Dist_2D", "Dist_3D", "From_X", "From_Y", "From_Z", "To_X", "To_Y", "To_Z"}) {
        const bool d2 = std::strcmp(n, "Dist_2D") == 0;
        fields.push_back({n, 'N', 25, d2 ? 9 : 6, true});
    }
    // The 1 is the deletion flag in front of each .dbf record. A table of only the six coordinates
    // as reals gives 1 + 6 * 24 + 8 * 25 = 345 bytes.
    int recordLength = 1;
    for (const Field& f : fields) recordLength += f.width;
    // A fixed part of 32 bytes, 32 for each field and one closing byte: 14 fields give 481.
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;

    // Chunks at line breaks, a few per thread; their records counted in parallel first.
    const std::size_t body = headerEnd + 1;
    const std::size_t pieces = threads * 4;
    std::vector<std::size_t> cut{body};
    for (std::size_t i = 1; i < pieces; ++i) {
        std::size_t at = body + (data.size() - body) * i / pieces;
        // A line longer than a chunk can put the last cut beyond this even share. Going on from
        // that cut keeps the cuts in order; once they reach the end of the data, the remaining
        // chunks are empty.
        at = std::max(at, cut.back());
        const std::size_t nl = data.find('\n', at);
        cut.push_back(nl == std::string::npos ? data.size() : nl + 1);
    }
    cut.push_back(data.size());
    std::vector<std::uint64_t> counts(pieces, 0);
    // Thread t takes chunks t, t + threads and so on: with 2 threads and 8 chunks, thread 0 takes
    // 0, 2, 4 and 6. It returns only after every thread has joined, so one pass's results are
    // complete before the next reads them. No lock is needed because a job writes only its own
    // chunk's slots and file ranges.
    const auto forEach = [&](auto&& job) {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (std::size_t p = t; p < pieces; p += threads) job(p);
            });
        for (std::thread& th : pool) th.join();
    };
    forEach([&](std::size_t p) {
        std::uint64_t n = 0;
        for (std::size_t i = cut[p]; i < cut[p + 1]; ++i) n += data[i] == '\n';
        // A last line without a line break is a record as well. This count has to agree with the
        // parsing loop below, which fills buffers sized by it.
        if (cut[p + 1] > cut[p] && data[cut[p + 1] - 1] != '\n') ++n;
        counts[p] = n;
    });
    // Running totals: counts of 3, 0 and 2 give 0, 3, 3 and 5. Each chunk thereby knows its first
    // record's number, and so its file offsets, before anything is formatted.
    std::vector<std::uint64_t> first(pieces + 1, 0);
    for (std::size_t p = 0; p < pieces; ++p) first[p + 1] = first[p] + counts[p];
    const std::uint64_t total = first[pieces];

    const std::string shp = base + ".shp", shx = base + ".shx", dbf = base + ".dbf";
    // Creates the files empty, both because writeAt needs them to exist and so that no bytes of a
    // longer old file remain at the end.
    for (const std::string& path : {shp, shx, dbf}) {
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
        if (!create) die("cannot create " + path);
    }
    std::vector<Box> boxes(pieces);
    forEach([&](std::size_t p) {
        const std::uint64_t n = counts[p];
        // The .dbf buffer starts as spaces, which is both the flag of a record that is not deleted
        // and the padding of text fields, so neither is written below.
        std::vector<char> s(n * kShapeRecord), x(n * 8), d(n * recordLength, ' ');
        std::string_view text(data.data() + cut[p], cut[p + 1] - cut[p]);
        std::uint64_t k = 0;
        Box& box = boxes[p];
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const auto tokens = splitLine(line, ',');
            double c[6];
            for (int i = 0; i < 6; ++i) c[i] = number(tokens[coord[i]]);
            // The record's number in the whole file, whichever chunk holds it; the .shp record
            // number and the .shx offset both come from it.
            const std::uint64_t index = first[p] + k;
            char* r = s.data() + k * kShapeRecord;
            putBE32(r, static_cast<std::uint32_t>(index + 1));
            // Lengths and offsets in these files count 16-bit words, so 80 bytes are given as 40.
            putBE32(r + 4, kShapeContent / 2);
            putLE32(r + 8, 3);
            putDouble(r + 12, std::min(c[0], c[3]));
            putDouble(r + 20, std::min(c[1], c[4]));
            putDouble(r + 28, std::max(c[0], c[3]));
            putDouble(r + 36, std::max(c[1], c[4]));
            // One part and two points, the part starting at point 0.
            putLE32(r + 44, 1);
            putLE32(r + 48, 2);
            putLE32(r + 52, 0);
            putDouble(r + 56, c[0]), putDouble(r + 64, c[1]);
            putDouble(r + 72, c[3]), putDouble(r + 80, c[4]);
            box.add(c[0], c[1]), box.add(c[3], c[4]);
            // In words from the start of the .shp: 50 for the first record, (100 + 88) / 2 = 94
            // for the second.
            putBE32(x.data() + k * 8, static_cast<std::uint32_t>((100 + index * kShapeRecord) / 2));
            putBE32(x.data() + k * 8 + 4, kShapeContent / 2);
            char* at = d.data() + k * recordLength + 1;
            for (std::size_t i = 0; i < columns; ++i) {
                const Field& f = fields[i];
                // A line with too few tokens gets empty ones for its last columns: 0 in a number
                // field, spaces in a text field.
                const std::string_view t = i < tokens.size() ? tokens[i] : std::string_view();
                if (f.real)
                    formatReal(at, number(t), f.width, f.decimals);
                else if (f.type == 'N')
                    formatInteger(at, t, f.width);
                else
                    std::memcpy(at, t.data(), std::min<std::size_t>(t.size(), f.width));
                at += f.width;
            }
            const double dx = c[3] - c[0], dy = c[4] - c[1], dz = c[5] - c[2];
            // In the same order as the names appended to fields above. Differences of 3, 4 and 12
            // give a Dist_2D of 5 and a Dist_3D of 13.
            const double derived[8] = {std::sqrt(dx * dx + dy * dy),
                                       std::sqrt(dx * dx + dy * dy + dz * dz),
                                       c[0],
                                       c[1],
                                       c[2],
                                       c[3],
                                       c[4],
                                       c[5]};
            for (int i = 0; i < 8; ++i) {
                const Field& f = fields[columns + i];
                formatReal(at, derived[i], f.width, f.decimals);
                at += f.width;
            }
            ++k;
        }
        // The first 100 bytes are left for the header, which needs the box of all chunks and so is
        // written after the threads have finished.
        writeAt(shp, 100 + first[p] * kShapeRecord, s);
        writeAt(shx, 100 + first[p] * 8, x);
        writeAt(dbf, headerLength + first[p] * recordLength, d);
    });

    Box box;
    for (const Box& b : boxes) box.add(b);
    // Without records the merged box would still hold infinities, so zeros go into the header.
    if (total == 0) box = Box{0, 0, 0, 0};
    // The .shp and .shx headers differ only in the file length, given in bytes and stored in
    // words: 50 for a file without records.
    const auto mainHeader = [&](std::uint64_t length) {
        std::vector<char> h(100, 0);
        putBE32(h.data(), 9994);
        putBE32(h.data() + 24, static_cast<std::uint32_t>(length / 2));
        putLE32(h.data() + 28, 1000);
        putLE32(h.data() + 32, 3);
        putDouble(h.data() + 36, box.minX), putDouble(h.data() + 44, box.minY);
        putDouble(h.data() + 52, box.maxX), putDouble(h.data() + 60, box.maxY);
        return h;
    };
    writeAt(shp, 0, mainHeader(100 + total * kShapeRecord));
    writeAt(shx, 0, mainHeader(100 + total * 8));
    std::vector<char> h(static_cast<std::size_t>(headerLength), 0);
    const std::time_t now = std::time(nullptr);
    const std::tm* day = std::localtime(&now);
    h[0] = 3;
    // tm_year counts from 1900, as this byte does; tm_mon counts from 0, hence the 1.
    h[1] = static_cast<char>(day->tm_year), h[2] = static_cast<char>(day->tm_mon + 1);
    h[3] = static_cast<char>(day->tm_mday);
    putLE32(h.data() + 4, static_cast<std::uint32_t>(total));
    // Both lengths have only 16 bits here, so header and record must each stay below 65536 bytes.
    putLE16(h.data() + 8, static_cast<std::uint16_t>(headerLength));
    putLE16(h.data() + 10, static_cast<std::uint16_t>(recordLength));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* f = h.data() + 32 + 32 * i;
        // At most 10 bytes of a name are copied, so the 11th byte of its slot stays zero and ends
        // it.
        std::memcpy(f, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
        f[11] = fields[i].type;
        f[16] = static_cast<char>(fields[i].width);
        f[17] = static_cast<char>(fields[i].decimals);
    }
    // Marks the end of the field descriptors and is the header's last byte, right before the first
    // record.
    h[headerLength - 1] = 0x0D;
    writeAt(dbf, 0, h);
    // The end-of-file mark, directly behind the last record.
    writeAt(dbf, headerLength + total * recordLength, std::vector<char>{0x1A});
    // Tells readers the encoding of the .dbf. Text was copied from the CSV byte for byte, so this
    // holds for a CSV in UTF-8.
    std::ofstream(base + ".cpg") << "UTF-8";
    std::printf("features %llu\n", static_cast<unsigned long long>(total));
    return 0;
}
