#pragma once
#include <gtest/gtest.h>
#include <qgsapplication.h>

#include <cstdlib>
#include <memory>

namespace test {

// QGIS once for the whole test program, offscreen: its providers load from the system prefix.
// Header only, for the test programs that link QGIS.
class QgisEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "quorvane_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QgsApplication>(argc, argv, false);
        QgsApplication::setPrefixPath("/usr", true);
        QgsApplication::initQgis();
    }
    void TearDown() override {
        QgsApplication::exitQgis();
        app_.reset();
    }

private:
    std::unique_ptr<QgsApplication> app_;
};

}  // namespace test
