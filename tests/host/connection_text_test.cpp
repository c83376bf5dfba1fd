#include "host/connection_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

struct Case {
    const char* text;
    const char* expected;
};

class WithoutPassword : public ::testing::TestWithParam<Case> {};

TEST_P(WithoutPassword, LeavesOutThePasswordAndNothingElse) {
    EXPECT_EQ(host::withoutPassword(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WithoutPassword,
    ::testing::Values(
        // key=value items, any case, blanks around "=", at either end or between others
        Case{"PG:dbname=db user=u password=secret host=h", "PG:dbname=db user=u host=h"},
        Case{"PG:password=secret dbname=db", "PG:dbname=db"},
        Case{"PG:dbname=db PASSWORD=secret", "PG:dbname=db"},
        Case{"PG:dbname=db Password = secret port=5", "PG:dbname=db port=5"},
        Case{"password=secret", ""},
        // quoted values with blanks and escaped quotes; an unclosed quote hides the rest
        Case{"PG:dbname=db password = 'a b\\'c' host=h", "PG:dbname=db host=h"},
        Case{"PG:dbname=db password='a\\\\' host=h", "PG:dbname=db host=h"},
        Case{"PG:dbname=db password='a b host=h", "PG:dbname=db"},
        // an unquoted value with an escaped blank; the layer suffix is no part of it
        Case{"PG:password=a\\ b dbname=db", "PG:dbname=db"},
        Case{"PG:dbname=db password=s|layername=bores", "PG:dbname=db|layername=bores"},
        // inside a message, and more than one source in a text; line ends stay
        Case{"opening `PG:dbname=db password=s1' failed\nand PG:password=s2 port=1: no",
             "opening `PG:dbname=db failed\nand PG:port=1: no"},
        Case{"PG:dbname=db password=s\nnext line", "PG:dbname=db\nnext line"},
        // URLs: the user stays, the password goes; in a query string the item goes
        Case{"PG:postgresql://user:secret@host:5432/db", "PG:postgresql://user@host:5432/db"},
        Case{"postgres://u:p@ss@h/db?sslmode=require", "postgres://u@h/db?sslmode=require"},
        Case{"postgresql://h/db?password=secret&sslmode=disable",
             "postgresql://h/db?sslmode=disable"},
        Case{"postgresql://h/db?sslmode=disable&password=secret",
             "postgresql://h/db?sslmode=disable"},
        Case{"postgresql://h/db?password=secret", "postgresql://h/db"},
        // what only looks like one stays as it is
        Case{"password authentication failed for user \"u\"",
             "password authentication failed for user \"u\""},
        Case{"PG:dbname=db mypassword=x old_password=y",
             "PG:dbname=db mypassword=x old_password=y"},
        Case{"postgresql://user@host/db and https://host:8080/a@b",
             "postgresql://user@host/db and https://host:8080/a@b"},
        Case{"wells.csv|layername=wells", "wells.csv|layername=wells"}, Case{"", ""},
        // GDAL's debug lines mask a password up to its first blank: the tail of a quoted one
        // goes too, up to its closing quote
        Case{"GDAL: GDALOpen(PG:dbname=db user=surveyor password=XXXXXXXXXXX x' host=h port=5, "
             "this=0x55df3f3812f0) succeeds as PostgreSQL.",
             "GDAL: GDALOpen(PG:dbname=db user=surveyor host=h port=5, this=0x55df3f3812f0) "
             "succeeds as PostgreSQL."},
        Case{"GDAL: GDALClose(PG:dbname=db user=u password=XXXXXX zephyr\\'\\\\9' host=h, "
             "this=0x1)",
             "GDAL: GDALClose(PG:dbname=db user=u host=h, this=0x1)"},
        Case{"GDAL: GDALOpen(PG:password=XXXX b c' dbname=db, this=0x1) succeeds as PostgreSQL.",
             "GDAL: GDALOpen(PG:dbname=db, this=0x1) succeeds as PostgreSQL."},
        Case{"GDAL: GDALOpen(PG:dbname=db password=XX b=c' host='h 1', this=0x1)",
             "GDAL: GDALOpen(PG:dbname=db host='h 1', this=0x1)"},
        // a masked password without a blank leaves the items after it
        Case{"GDAL: GDALOpen(PG:dbname=db password=XXXXXX host='h 1' port=5, this=0x1)",
             "GDAL: GDALOpen(PG:dbname=db host='h 1' port=5, this=0x1)"},
        Case{"GDAL: GDALOpen(PG:dbname=db password=XXXXXX host=h, this=0x1) succeeds as PG.",
             "GDAL: GDALOpen(PG:dbname=db host=h, this=0x1) succeeds as PG."}));

// A buffer that takes nothing, as a full disk or a closed pipe.
struct RefusingBuffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(PasswordFreeStream, WritesInPiecesComeOutWholeAndClean) {
    std::ostringstream target;
    {
        host::PasswordFreeStream clean(target);
        // An unbuffered stream hands each piece on at once: the password comes in halves.
        target << std::unitbuf << "quorvane: opening PG:dbname=db pass"
               << "word='a b"
               << "c' ";
        EXPECT_EQ(target.str(), "") << "nothing reaches the buffer before its line ends";
        target << "host=h: no\n"
               << "progress 10%\r"
               << "last line without an end";
        EXPECT_EQ(target.str(), "quorvane: opening PG:dbname=db host=h: no\nprogress 10%\r");
    }
    EXPECT_EQ(target.str(),
              "quorvane: opening PG:dbname=db host=h: no\nprogress 10%\rlast line without an end");
    target << "; password=x";
    EXPECT_TRUE(target.str().ends_with("; password=x")) << "the stream has its own buffer back";
}

TEST(PasswordFreeStream, AFailedWriteShowsInTheStreamsState) {
    RefusingBuffer refusing;
    std::ostream stream(&refusing);
    {
        host::PasswordFreeStream clean(stream);
        stream << "text without a line end";
        EXPECT_TRUE(stream.good());
    }
    EXPECT_TRUE(stream.bad()) << "what was held could not be passed on";
    EXPECT_EQ(stream.rdbuf(), &refusing);

    RefusingBuffer again;
    std::ostream lines(&again);
    host::PasswordFreeStream clean(lines);
    lines << "one line\n";
    EXPECT_TRUE(lines.bad());
}

}  // namespace
