// The second reading of a CSV file against what GDAL's driver gives: the driver reading a cut
// file (a read error it takes for the end) is told where its values or its records stop being
// the file's, and a file whose header is not the layer's is not checked at all.
#include "host/gdal/csv_check.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <random>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

using host::gdal::CsvCheck;

const std::string kFile =
    "ID,Name,X\n1,\"north, upper\",5400233.125\n2,\"two\nlines\",7\n\n3,c,8\n";

GDALDatasetUniquePtr openCsv(const std::string& path) {
    GDALAllRegister();
    const char* const options[] = {"AUTODETECT_TYPE=YES", nullptr};
    return GDALDatasetUniquePtr(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, nullptr, options, nullptr));
}

TEST(CsvCheck, TheDriversRecordsAreTheFilesQuotesAndEmptyLinesIncluded) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), kFile);
    auto ds = openCsv(dir.file("t.csv"));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    auto check = CsvCheck::make(dir.file("t.csv"), *layer->GetLayerDefn());
    ASSERT_TRUE(check);
    int n = 0;
    for (auto& f : *layer) {
        const CsvCheck::Verdict v = check->check(*f);
        EXPECT_EQ(v.readFailure, "") << "record " << f->GetFID();
        EXPECT_EQ(v.recordRefused, "");
        EXPECT_TRUE(v.fields.empty());
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(check->atEnd(), "");
}

// GDAL reads a copy cut inside the first record's number (as a read error cuts it); the check
// reads the whole file.
TEST(CsvCheck, ACutReadingIsAReadFailureNeverAValue) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), kFile);
    const struct {
        const char* what;
        std::string cut;
        std::string failure;  // of the first record, or at the end
    } cases[] = {
        {"inside a number", kFile.substr(0, kFile.find("233.125")),
         "the driver read 5400 for field X of record 1 where the file holds \"5400233.125\""},
        {"inside a quoted text", kFile.substr(0, kFile.find("upper")),
         "the driver read \"north, \" for field Name of record 1 where the file holds \"north, "
         "upper\""},
        {"between records", kFile.substr(0, kFile.find("2,")),
         "the driver's records end after record 1, but the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(dir.file("cut.csv"), c.cut);
        // Typed as the whole file is: the driver types the columns before it reads a record.
        test::writeFile(dir.file("cut.csvt"), "Integer,String,Real\n");
        auto ds = openCsv(dir.file("cut.csv"));
        ASSERT_TRUE(ds);
        OGRLayer* layer = ds->GetLayer(0);
        auto check = CsvCheck::make(dir.file("t.csv"), *layer->GetLayerDefn());
        ASSERT_TRUE(check);
        std::string failure;
        for (auto& f : *layer) {
            failure = check->check(*f).readFailure;
            if (!failure.empty()) break;
        }
        if (failure.empty()) failure = check->atEnd();
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
}

// Files GDAL reads whole that the check must read the same: a byte order mark before a later
// record, a line feed and carriage return as one break inside quotes, a separator ending each
// row, a decimal comma in a tab-separated file.
TEST(CsvCheck, ReadsAsTheDriverDoesWhereFilesDiffer) {
    const struct {
        const char* what;
        std::string file;
        std::string types;
    } cases[] = {
        {"a byte order mark before a record",
         "ID,Name,X\n1,a,1.5\n\xEF\xBB\xBF"
         "2,b,2.5\n",
         ""},
        {"LF CR inside quotes", "ID,Name,X\n1,\"q\n\rr\",1.5\n2,b,2.5\n", ""},
        {"a separator ending each row", "ID,Name,X\n1,a,1.5,\n2,b,2.5,\n", ""},
        {"a decimal comma, tab-separated", "ID\tName\tX\n1\ta\t1,5\n", "Integer,String,Real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::writeFile(dir.file("t.csv"), c.file);
        if (!c.types.empty()) test::writeFile(dir.file("t.csvt"), c.types + "\n");
        auto ds = openCsv(dir.file("t.csv"));
        ASSERT_TRUE(ds);
        OGRLayer* layer = ds->GetLayer(0);
        auto check = CsvCheck::make(dir.file("t.csv"), *layer->GetLayerDefn());
        ASSERT_TRUE(check);
        for (auto& f : *layer) {
            const CsvCheck::Verdict v = check->check(*f);
            EXPECT_EQ(v.readFailure, "") << "record " << f->GetFID();
            EXPECT_EQ(v.recordRefused, "") << "record " << f->GetFID();
            EXPECT_TRUE(v.fields.empty()) << v.fields.front().second;
        }
        EXPECT_EQ(check->atEnd(), "");
    }
}

// Numbers of every form a file holds (up to 17 digits, the point anywhere or nowhere, signs,
// leading zeros, an exponent) are the driver's to the last bit; a copy of the file whose numbers
// differ in their last digit is told at every record.
TEST(CsvCheck, NumbersAreTheDriversToTheLastDigit) {
    std::mt19937_64 random(20261226);
    std::string file = "ID,X\n", other = "ID,X\n";
    const int kRecords = 3000;
    for (int i = 1; i <= kRecords; ++i) {
        const int digits = static_cast<int>(random() % 17) + 1;
        std::string text = std::to_string(random() % 9 + 1);
        for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        const auto point = random() % (text.size() + 2);
        if (point <= text.size()) text.insert(point, ".");
        if (random() % 8 == 0) text.insert(0, "00");
        if (random() % 2) text.insert(0, "-");
        if (random() % 16 == 0) text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
        // The last digit one off: another double wherever 15 digits or fewer are there.
        std::string changed = text;
        const auto last = changed.find_last_of("0123456789", changed.find('e'));
        changed[last] = changed[last] == '9' ? '8' : static_cast<char>(changed[last] + 1);
        file += std::to_string(i) + "," + text + "\n";
        other += std::to_string(i) + "," + (digits <= 15 ? changed : text) + "\n";
    }
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), file);
    test::writeFile(dir.file("t.csvt"), "Integer,Real\n");
    test::writeFile(dir.file("other.csv"), other);
    auto ds = openCsv(dir.file("t.csv"));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    auto same = CsvCheck::make(dir.file("t.csv"), *layer->GetLayerDefn());
    auto differing = CsvCheck::make(dir.file("other.csv"), *layer->GetLayerDefn());
    ASSERT_TRUE(same && differing);
    int told = 0, changedRecords = 0;
    for (auto& f : *layer) {
        const CsvCheck::Verdict v = same->check(*f);
        EXPECT_EQ(v.readFailure, "") << "record " << f->GetFID();
        EXPECT_TRUE(v.fields.empty()) << v.fields.front().second;
        if (!differing->check(*f).readFailure.empty()) ++told;
    }
    // Every record whose number was changed, and only those.
    std::istringstream a(file), b(other);
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);) changedRecords += x != y;
    EXPECT_GT(changedRecords, kRecords / 2);
    EXPECT_EQ(told, changedRecords);
    EXPECT_EQ(same->atEnd(), "");
}

TEST(CsvCheck, AHeaderThatIsNotTheLayersIsNotChecked) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), kFile);
    test::writeFile(dir.file("other.csv"), "ID,Name,Y\n1,a,2\n");
    auto ds = openCsv(dir.file("other.csv"));
    ASSERT_TRUE(ds);
    EXPECT_FALSE(CsvCheck::make(dir.file("t.csv"), *ds->GetLayer(0)->GetLayerDefn()));
    EXPECT_FALSE(CsvCheck::make(dir.file("none.csv"), *ds->GetLayer(0)->GetLayerDefn()));
}

}  // namespace
