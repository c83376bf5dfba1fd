// Our CSV reader against GDAL's CSV driver: every file of a corpus (generated cases of each rule
// the reader follows, and the project's own CSV data) is read through the host both ways, and
// each record must come out the same: its object id, each value with its type, or the same
// failure in the same words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/layers.h"
#include "host/rows.h"
#include "host/table.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Reading {
    std::vector<std::string> records;  // one line per record or failure
    std::size_t values = 0;
};

std::string shown(const host::Variant& v) {
    std::ostringstream out;
    out << v.value().index() << ":";
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << x << '"';
            } else if constexpr (std::is_arithmetic_v<T>) {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", static_cast<double>(x));
                out << text;
            }
        },
        v.value());
    return out.str();
}

Reading readAll(const std::string& path, bool driver) {
    if (driver) {
        ::setenv("QUORVANE_CSV_READER", "gdal", 1);
    } else {
        ::setenv("QUORVANE_CSV_READER", "own", 1);  // on any number of CPUs
    }
    Reading reading;
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(path);
    if (!table->Valid()) {
        reading.records.push_back("not valid");
        return reading;
    }
    try {
        auto rows = table->Table()->Search(nullptr, true);
        std::string lastFailure;
        for (int guard = 0; guard < 100000; ++guard) {
            try {
                auto row = rows->NextRow();
                if (!row) break;
                std::string line = std::to_string(row->OID());
                const auto fields = row->Fields();
                for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
                    try {
                        line += " " + shown(row->Value(i));
                    } catch (const host::HostError& e) {
                        line += " [" + e.description() + "]";
                    }
                    ++reading.values;
                }
                reading.records.push_back(line);
                lastFailure.clear();
            } catch (const host::HostError& e) {
                reading.records.push_back("failure: " + e.description());
                if (e.description() == lastFailure) break;  // the reading ended there
                lastFailure = e.description();
            }
        }
    } catch (const host::HostError& e) {
        reading.records.push_back("search failure: " + e.description());
    }
    ::unsetenv("QUORVANE_CSV_READER");
    return reading;
}

struct Case {
    const char* name;
    std::string csv;
    std::string csvt;  // none when empty
};

std::vector<Case> corpus() {
    std::vector<Case> cases = {
        {"plain", "ID,X,Name\n1,2.5,a\n2,-3.25,b\n3,0,c\n", ""},
        {"typed", "ID,X,Name\n1,2.5,a\n2,-3.25,b\n", "\"Integer\",\"Real\",\"String\"\n"},
        {"widths", "I,R,T\n12345,1.2345,abcdef\n1,1.5,ab\n",
         "\"Integer(3)\",\"Real(5.2)\",\"String(4)\"\n"},
        {"precision first", "I,R\n1,1.2345\n2,x\n", "\"Integer\",\"Real(10.2)\"\n"},
        {"semicolons and decimal commas", "ID;X;Y\n1;2,5;3\n2;\"4,25\";5\n", ""},
        {"tabs", "ID\tX\n1\t2\n2\t3.5\n", ""},
        {"pipes", "ID|X\n1|2\n2|3.5\n", ""},
        {"quotes", "ID,T\n1,\"a,b\"\n2,\"say \"\"hi\"\"\"\n3,\"two\nlines\"\n4,x\"y\n", ""},
        {"quoted line break CRLF", "ID,T\r\n1,\"a\r\nb\"\r\n2,c\r\n", ""},
        {"carriage returns", "ID,X\r1,2\r2,3\r", ""},
        {"byte order mark", "\xEF\xBB\xBFID,X\n1,2\n\xEF\xBB\xBF" "2,3\n", ""},
        {"empty lines", "\nID,X\n\n1,2\n\n\n2,3\n\n", ""},
        {"empty values", "ID,X,T\n1,,\n,2.5,\n3,4,x\n", "\"Integer\",\"Real\",\"String\"\n"},
        {"ragged rows", "ID,X,Y\n1,2\n2,3,4,5\n3,4,5,\n4,5,6,,\n5,6,7\n", ""},
        {"bad numbers", "ID,X\n1,abc\n2,1.5\n3,99999999999\n4,+5\n5,007\n6,1e3\n7,2,5\n",
         "\"Integer\",\"Real\"\n"},
        {"bad numbers after a width warning", "T,I\nabcdef,1\nb,x\nc,2.5\n",
         "\"String(2)\",\"Integer\"\n"},
        {"integer64", "ID,Big\n1,123456789012345\n2,-9223372036854775807\n3,99999999999999999999\n",
         "\"Integer\",\"Integer64\"\n"},
        {"reals of every form",
         "R\n1\n-0\n0.5\n.5\n5.\n1e300\n1e999\n-1.5E-7\n 3 \nnan\ninf\n0x10\n", "\"Real\"\n"},
        {"detected types", "A,B,C,D\n1,1.5,x,2\n2,2,y,3.5\n3,,z,\n", ""},
        {"no records", "ID,X\n", ""},
        {"no line break at the end", "ID,X\n1,2\n2,3", ""},
        {"open quote at the end", "ID,T\n1,\"never closed\n2,x\n", ""},
        {"accents and blanks in headers", "N\xC3\xBAmero, X coord ,T\n1,2,\xC3\xA9t\xC3\xA9\n", ""},
    };
    // Web Mercator magnitudes and decimals of every length, across many chunks.
    std::mt19937_64 random(20261226);
    std::uniform_real_distribution<double> merc(-20037508.34, 20037508.34);
    std::string big = "ID,X,Y,Z,T\n";
    for (int i = 1; i <= 60000; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%d,%.*f,%.*f,%s,\"r %d%s\"\n", i, i % 10, merc(random),
                      (i / 10) % 12, merc(random),
                      i % 97 == 0 ? "" : std::to_string(i % 50).c_str(), i,
                      i % 1000 == 0 ? "\nsecond line" : "");
        big += line;
    }
    cases.push_back(
        {"many records", big, "\"Integer\",\"Real\",\"Real\",\"Integer\",\"String\"\n"});
    cases.push_back({"many records detected", big, ""});
    return cases;
}

TEST(CsvReaderDifferential, EveryFileReadsAsTheDriverReadsIt) {
    test::TempDir dir;
    std::vector<std::string> files;
    int n = 0;
    for (const Case& c : corpus()) {
        const std::string base = dir.file("c" + std::to_string(n++));
        std::FILE* f = std::fopen((base + ".csv").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(c.csv.data(), 1, c.csv.size(), f);
        std::fclose(f);
        if (!c.csvt.empty()) {
            f = std::fopen((base + ".csvt").c_str(), "wb");
            std::fwrite(c.csvt.data(), 1, c.csvt.size(), f);
            std::fclose(f);
        }
        files.push_back(base + ".csv");
    }
    for (const auto& entry : fs::recursive_directory_iterator(QUORVANE_SOURCE_DIR)) {
        const std::string p = entry.path().string();
        if (entry.path().extension() == ".csv" && p.find("/build") == std::string::npos &&
            p.find("/.git") == std::string::npos)
            files.push_back(p);
    }
    std::size_t records = 0, values = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Reading ours = readAll(file, false);
        const Reading theirs = readAll(file, true);
        ASSERT_EQ(ours.records.size(), theirs.records.size());
        for (std::size_t i = 0; i < ours.records.size(); ++i)
            ASSERT_EQ(ours.records[i], theirs.records[i]) << "record " << i;
        records += ours.records.size();
        values += ours.values;
    }
    std::printf("compared %zu files, %zu records, %zu values\n", files.size(), records, values);
}

}  // namespace
