#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/postgis_server.h"

namespace test {

// A fixture whose suite shares one server of its own (PostgisServer), started before the first
// test with `Suite::serverRole()`, `serverPassword()`, `serverDatabase()` and loaded with
// `serverSql()`, stopped after the last, whatever the tests did. A test is skipped, saying why,
// where no server can be started, and fails where the start failed.
template <class Suite>
class PostgisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skipped_ = std::make_unique<std::string>(PostgisServer::unavailableBecause());
        failed_ = std::make_unique<std::string>();
        if (!skipped_->empty()) return;
        try {
            server_ = std::make_unique<PostgisServer>(Suite::serverRole(), Suite::serverPassword(),
                                                      Suite::serverDatabase());
            const std::string sql = Suite::serverSql();
            if (!sql.empty()) server_->sql(sql);
        } catch (const std::exception& e) {
            *failed_ = e.what();
        }
    }

    static void TearDownTestSuite() {
        server_.reset();  // stops the server and removes its folder
        skipped_.reset();
        failed_.reset();
    }

    void SetUp() override {
        if (!skipped_->empty()) GTEST_SKIP() << "no PostgreSQL server to start: " << *skipped_;
        ASSERT_TRUE(failed_->empty()) << *failed_;
        ASSERT_NE(server_, nullptr);
    }

    static const PostgisServer& server() { return *server_; }

private:
    static inline std::unique_ptr<PostgisServer> server_;
    static inline std::unique_ptr<std::string> skipped_, failed_;
};

}  // namespace test
