#pragma once
#include <ogr_core.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/gdal/map_builder.h"
#include "support/gdal_fixture.h"
#include "support/run_in_force.h"
#include "support/temp_dir.h"

namespace test {

FixtureField realField(const std::string& name);
FixtureField integerField(const std::string& name);
FixtureField smallIntegerField(const std::string& name);  // Int16 subtype: type 0
FixtureField singleField(const std::string& name);        // Float32 subtype: type 2
FixtureField bigIntegerField(const std::string& name);    // Integer64: seen as a double
FixtureField textField(const std::string& name);
FixtureField dateField(const std::string& name);

// A layer of `rows` records: record n (from 1) holds n in every numeric field, "t" in text
// fields, 2020-01-01 in dates, and a geometry of the given type at (n, n).
VectorFixture records(OGRwkbGeometryType geometry, std::vector<FixtureField> fields, int rows = 1);

// The same in GDAL's in-memory driver, as a dataset handle for MapBuilder to take over.
void* memoryData(OGRwkbGeometryType geometry, std::vector<FixtureField> fields, int rows = 1);

// What a scripted dialog session stands on: a temporary folder, a map built with the host's
// builder, and a run context of its own in force: the map as the running application, a
// scripted user as the forms runtime, an error chain without a viewer yet (each test gets its
// own reports). The one in force before is back at the end.
class DialogSession {
public:
    DialogSession();
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    host::gdal::MapBuilder& map() { return builder_; }
    forms::scripted::ScriptedRuntime& user() { return *user_; }
    const TempDir& dir() const { return dir_; }

    // Adds the steps and shows the form; returns when the form unloads or the steps run out (the
    // form then stays loaded, so a test can look at it and play on).
    void play(forms::Form& form, std::initializer_list<forms::scripted::Step> steps);

    // The message boxes, beeps and file chooser uses so far, one line each:
    //   beep
    //   box Warning! | A file with this name already exists.  Delete it first? | 52 -> 7
    //   chooser /old/name.shp -> /new/name.shp      (the name it opened with; "cancel")
    std::vector<std::string> prompts() const;
    std::vector<std::string> reports() const { return user_->reports(); }
    host::RunContext& context() const { return run_.context(); }
    // The context as a command's hook.
    const std::shared_ptr<host::RunContext>& hook() const { return run_.shared(); }

private:
    TempDir dir_;
    host::gdal::MapBuilder builder_;
    std::shared_ptr<forms::scripted::ScriptedRuntime> user_;
    RunInForce run_;
};

// The reported names of an error report's call stack, outermost first ("ICommand_OnClick ").
std::vector<std::string> callStack(const std::string& report);

}  // namespace test
