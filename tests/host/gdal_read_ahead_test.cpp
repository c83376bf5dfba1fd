/*
 * Checks reading ahead on a background thread, first with the ReadAhead class alone and then
 * through table cursors over a CSV. In the direct tests a counter plays the source: a fill
 * callback puts numbered places into batches, the reader queues them, and the consumer takes them
 * one by one with next. What must hold throughout is that places arrive once and in order, even if
 * the reader is held, stopped or fails. Plain vectors written by the callbacks may be read only
 * after the threads have finished; the counters watched meanwhile are atomic.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/gdal/gdal_error.h"
#include "host/gdal/map_builder.h"
#include "host/gdal/read_ahead.h"
#include "host/gdal/shared_dataset.h"
#include "host/layers.h"
#include "host/notices.h"
#include "host/selection.h"
#include "host/stop_request.h"
#include "support/run_in_force.h"
#include "support/temp_dir.h"

namespace {

using host::gdal::ReadAhead;
using host::gdal::ReadBatch;
using namespace std::chrono_literals;

std::shared_ptr<host::gdal::SharedDataset> memoryDataset() {
    // Must come first, as the driver lookup on the next line finds nothing until the drivers are
    // registered.
    host::gdal::ensureDriversRegistered();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("Memory");
    return std::make_shared<host::gdal::SharedDataset>(
        GDALDatasetUniquePtr(driver->Create("", 0, 0, 0, GDT_Unknown, nullptr)));
}

// A stream of numbered places, 10 to a batch, told apart by their notice text; it fails where
// told to and notes which thread filled each batch.
struct Numbers {
    int total = 100;
    // The count starts at 0 and rises, so -1 matches no place and means that nothing fails.
    int failAt = -1;
    std::atomic<int> next{0}, resumes{0};
    std::atomic<bool> filling{false};
    std::vector<std::thread::id> fillers;  // read only once the reader is joined

    // The result tells whether more is to come. With a total of 100, the tenth call adds 90 to 99
    // and returns false, so a full batch can also be the last.
    bool fill(ReadBatch& batch) {
        filling = true;
        fillers.push_back(std::this_thread::get_id());
        for (int k = 0; k < 10 && next < total; ++k) {
            // The check comes before the place is added. For failAt 37 the fourth batch already
            // holds 30 to 36 when the exception leaves, and the reader must still deliver those
            // seven before the failure.
            if (next == failAt) {
                filling = false;
                throw std::runtime_error("read failed at " + std::to_string(next.load()));
            }
            batch.add().notice = std::to_string(next++);
        }
        filling = false;
        return next < total;
    }
};

ReadAhead makeReadAhead(const host::gdal::SharedDataset& dataset, Numbers& numbers) {
    // The callbacks refer to the counter and do not copy it, so it must outlive the reader. The
    // tests ensure this by declaring it first.
    return ReadAhead(
        dataset, [&](ReadBatch& b) { return numbers.fill(b); }, [&] { ++numbers.resumes; });
}

std::vector<int> drain(ReadAhead& readAhead, std::string* failure = nullptr) {
    std::vector<int> seen;
    // A failure arrives as an entry of its own among the places, and the loop goes on after it.
    // That way a place wrongly delivered behind a fatal failure would end up in the result and be
    // noticed.
    while (host::gdal::ReadEntry* entry = readAhead.next()) {
        if (entry->failure) {
            EXPECT_TRUE(entry->fatal);
            try {
                std::rethrow_exception(entry->failure);
            } catch (const std::exception& e) {
                if (failure) *failure = e.what();
            }
            continue;
        }
        seen.push_back(std::stoi(entry->notice));
    }
    return seen;
}

std::vector<int> upTo(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST(ReadAhead, DeliversEveryPlaceInOrderAndAFailureWhereItHappened) {
    auto dataset = memoryDataset();
    // The values stand for no failure, one before the first place, one inside a batch and one at
    // the very last place.
    for (int failAt : {-1, 0, 37, 99}) {
        SCOPED_TRACE(failAt);
        Numbers numbers;
        numbers.failAt = failAt;
        ReadAhead readAhead(makeReadAhead(*dataset, numbers));
        std::string failure;
        const std::vector<int> seen = drain(readAhead, &failure);
        EXPECT_EQ(seen, upTo(failAt < 0 ? 100 : failAt));
        EXPECT_EQ(failure, failAt < 0 ? "" : "read failed at " + std::to_string(failAt));
        EXPECT_EQ(readAhead.next(), nullptr);  // nothing after the end
    }
}

TEST(ReadAhead, AConsumerThatStopsEarlyEndsTheReaderThread) {
    auto dataset = memoryDataset();
    Numbers numbers;
    // Far more than could be read during the test, so the thread ends because the consumer leaves
    // and not because the stream runs out.
    numbers.total = 1'000'000;
    {
        ReadAhead readAhead(makeReadAhead(*dataset, numbers));
        ASSERT_NE(readAhead.next(), nullptr);
        std::this_thread::sleep_for(50ms);  // the reader fills what the queue holds, then waits
    }
    // Taken after the reader object is destroyed. A thread still running would raise the count
    // during the sleep below and fail the second check.
    const int read = numbers.next;
    EXPECT_LT(read, 100) << "the reader runs a few batches ahead at most";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(numbers.next, read) << "the reader is gone";
}

TEST(ReadAhead, HoldingTheDatasetStopsTheReaderAndReadingGoesOnInOrder) {
    auto dataset = memoryDataset();
    auto other = memoryDataset();
    Numbers numbers;
    // More than the reader holds ahead (eight batches) past the 25 taken: it must go on later.
    numbers.total = 200;
    ReadAhead readAhead(makeReadAhead(*dataset, numbers));
    std::vector<int> seen;
    // Stops in the middle of the third batch, so that the hold has to preserve a partly consumed
    // batch as well as the queued ones.
    for (int i = 0; i < 25; ++i) seen.push_back(std::stoi(readAhead.next()->notice));
    EXPECT_EQ(numbers.resumes, 1);

    host::gdal::holdReadAheads(*other);  // another dataset: nothing to stop
    // The reader must have come to rest by the time this returns, which is why the flag and the
    // count are checked straight away.
    host::gdal::holdReadAheads(*dataset);
    const int read = numbers.next;
    EXPECT_FALSE(numbers.filling);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(numbers.next, read) << "no reading while the dataset is held";

    // Taking further places is all it needs to start reading again; no call releases the hold.
    // Batches read before it must come out first, or the order would break.
    for (const int n : drain(readAhead)) seen.push_back(n);
    EXPECT_EQ(seen, upTo(200));
    EXPECT_GE(numbers.resumes, 2) << "reading went on after a resume";
}

TEST(ReadAhead, AfterAStopRequestTheConsumerReadsOnItself) {
    auto dataset = memoryDataset();
    Numbers numbers;
    ReadAhead readAhead(makeReadAhead(*dataset, numbers));
    ASSERT_NE(readAhead.next(), nullptr);
    host::requestStop(SIGINT);
    // Place 0 was taken before the request, so it is entered by hand.
    std::vector<int> seen{0};
    for (const int n : drain(readAhead)) seen.push_back(n);
    // The request outlasts this reader, so it is cleared before the checks; an ASSERT that
    // returned early would otherwise leave it set for the tests that follow.
    host::clearStopRequest();
    EXPECT_EQ(seen, upTo(100));
    ASSERT_FALSE(numbers.fillers.empty());
    EXPECT_EQ(numbers.fillers.back(), std::this_thread::get_id());
}

// A stream whose batches are prepared (each place marked): every place the consumer gets was
// prepared, once, in order, on a thread that is neither the reader's nor the consumer's while the
// threads run; held midway and after a stop request, on the consumer's.
TEST(ReadAhead, EveryBatchIsPreparedInOrderBeforeTheConsumerGetsIt) {
    auto dataset = memoryDataset();
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held midway, then a stop request" : "straight through");
        Numbers numbers;
        numbers.total = 200;
        std::vector<int> prepared;  // read once the threads are joined
        std::vector<std::thread::id> preparers;
        ReadAhead readAhead(
            *dataset, [&](ReadBatch& b) { return numbers.fill(b); }, [&] { ++numbers.resumes; },
            [&](ReadBatch& b) {
                preparers.push_back(std::this_thread::get_id());
                // The batch tells how many of its entries are filled, and the loop stays within
                // that number.
                for (std::size_t i = 0; i < b.used; ++i) {
                    prepared.push_back(std::stoi(b.entries[i].notice));
                    // The mark goes behind the number because stoi stops at the first character
                    // that is no digit: "12 prepared" still reads as 12.
                    b.entries[i].notice += " prepared";
                }
            });
        std::vector<int> seen;
        for (int i = 0; i < 25; ++i) {
            const std::string notice = readAhead.next()->notice;
            EXPECT_NE(notice.find(" prepared"), std::string::npos) << notice;
            seen.push_back(std::stoi(notice));
        }
        if (hold) {
            // The hold stops the threads midway, and with the stop request pending the rest has to
            // be filled and prepared on the consumer's thread.
            host::gdal::holdReadAheads(*dataset);
            host::requestStop(SIGINT);
        }
        while (host::gdal::ReadEntry* entry = readAhead.next()) {
            EXPECT_NE(entry->notice.find(" prepared"), std::string::npos) << entry->notice;
            seen.push_back(std::stoi(entry->notice));
        }
        host::clearStopRequest();
        // Brings the threads to an end before the two plain vectors are read below; without it the
        // reads could race with a preparing thread.
        readAhead.pause();
        EXPECT_EQ(seen, upTo(200));
        EXPECT_EQ(prepared, upTo(200)) << "each place prepared once, in order";
        ASSERT_FALSE(preparers.empty());
        EXPECT_NE(preparers.front(), std::this_thread::get_id());
        EXPECT_NE(preparers.front(), numbers.fillers.front());
        if (hold) {
            EXPECT_EQ(preparers.back(), std::this_thread::get_id());
        }
    }
}

// Through the host: a CSV of many batches whose .csvt types one value wrongly.
class ReadAheadCsv : public ::testing::Test {
protected:
    static constexpr int kRows = 2000, kBad = 1234;

    void SetUp() override {
        std::string text = "ID,V\n";
        // Counting starts at 1 so that the ID column equals the object id. V is ten times the ID,
        // which lets a test recognise a value from the wrong row. Row 1234 holds 0.5 in a column
        // declared as Integer.
        for (int i = 1; i <= kRows; ++i) {
            text += std::to_string(i) + "," + (i == kBad ? "0.5" : std::to_string(i * 10)) + "\n";
        }
        test::writeFile(dir_.file("t.csv"), text);
        test::writeFile(dir_.file("t.csvt"), "Integer,Integer\n");
        run_.context().noticeListener = [this](const std::string& t) { notices_.push_back(t); };
    }

    // Declared first, so it is set up before the builder and taken down after it.
    test::RunInForce run_;

    test::TempDir dir_;
    host::gdal::MapBuilder builder_;
    std::vector<std::string> notices_;
};

TEST_F(ReadAheadCsv, ARecordThatDoesNotReadFailsAtItsPlaceAndTheRestFollowInOrder) {
    auto table = builder_.addTable(dir_.file("t.csv"));
    for (bool recycling : {true, false}) {
        SCOPED_TRACE(recycling);
        auto rows = table->Table()->Search(nullptr, recycling);
        const auto fields = table->Table()->Fields();
        const std::int32_t v = fields->FindField("V");
        std::vector<std::int32_t> failedAt;
        std::int32_t expected = 1;
        // An exception does not end the cursor. The failed record uses up its number, and the next
        // call must deliver the one after it: 1233, a failure for 1234, then 1235.
        for (;;) {
            host::Ref<host::IRow> row;
            try {
                row = rows->NextRow();
            } catch (const host::HostError& e) {
                EXPECT_NE(e.description().find("object id " + std::to_string(expected)),
                          std::string::npos)
                    << e.description();
                failedAt.push_back(expected++);
                continue;
            }
            if (!row) break;
            ASSERT_EQ(row->OID(), expected);
            EXPECT_EQ(row->Value(v).toLong(), expected * 10);
            ++expected;
        }
        // One past the last row, since the counter has moved on for delivered and failed records
        // alike.
        EXPECT_EQ(expected, kRows + 1);
        EXPECT_EQ(failedAt, (std::vector<std::int32_t>{kBad}));
    }
}

TEST_F(ReadAheadCsv, ASelectionPassesOverARecordThatDoesNotReadWithANoticeInItsPlace) {
    auto table = builder_.addTable(dir_.file("t.csv"));
    // The bad record lies between the two selected ones and is not selected itself, so it may be
    // skipped with a notice and must not fail the search.
    builder_.selectWhere(table, "ID IN (2, 1500)");
    auto rows = table.As<host::ITableSelection>()->SelectionSet()->Search(nullptr, true);
    ASSERT_EQ(rows->NextRow()->OID(), 2);
    // The notice belongs to the place of record 1234. It must not show up while the consumer is
    // still at row 2, however far reading has gone ahead.
    EXPECT_TRUE(notices_.empty());
    ASSERT_EQ(rows->NextRow()->OID(), 1500);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("object id 1234, passed over"), std::string::npos) << notices_[0];
    EXPECT_FALSE(rows->NextRow());
}

TEST_F(ReadAheadCsv, OtherReadersOfTheSourceInterleaveWithoutLosingThePlace) {
    auto table = builder_.addTable(dir_.file("t.csv"));
    builder_.selectWhere(table, "ID > 1990");
    auto all = table->Table()->Search(nullptr, true);
    const std::int32_t v = table->Table()->Fields()->FindField("V");
    // Ends at 600, well before the bad record, so a failure here can only come from the
    // interleaving.
    for (std::int32_t expected = 1; expected <= 600; ++expected) {
        auto row = all->NextRow();
        ASSERT_EQ(row->OID(), expected);
        EXPECT_EQ(row->Value(v).toLong(), expected * 10);
        // Every hundred rows a count and a second search use the same source while the first
        // cursor is midway. That cursor must then continue with the next row, for example 101
        // after 100.
        if (expected % 100 == 0) {
            // The count includes the record whose value does not read, so it is the full 2000.
            EXPECT_EQ(table->Table()->RowCount(nullptr), kRows);
            auto selected =
                table.As<host::ITableSelection>()->SelectionSet()->Search(nullptr, true);
            EXPECT_EQ(selected->NextRow()->OID(), 1991);
        }
    }
}

}  // namespace
