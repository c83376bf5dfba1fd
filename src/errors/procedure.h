#pragma once
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "host/host_error.h"

namespace errors {

enum class Flag { Report, Raise };
inline constexpr Flag Report = Flag::Report;
inline constexpr Flag Raise = Flag::Raise;

// The one error handler of a procedure. Declare it first, mark each statement with STEP (which
// records the statement's source line), and run the body through it:
//
//     bool result = false;
//     errors::Procedure here("ItsAValidTable ", __FILE__, errors::Report);
//     here.run([&] {
//         STEP auto pFields = pTable->Table()->Fields();
//         ...
//     });
//     return result;
//
// A failure in the body ends it; a reporting procedure then reports and returns what its result
// holds, a raising one throws on to its caller with its location added. Exceptions that are not
// failures (a scripted user ending the dialog) pass through untouched.
class Procedure {
public:
    Procedure(const char* reportedName, const char* sourceLocation, Flag flag)
        : name_(reportedName), source_(sourceLocation), flag_(flag) {}

    void at(std::int32_t line) { line_ = line; }

    template <class Body>
    void run(Body&& body) {
        try {
            body();
        } catch (const host::HostError& e) {
            handle(e.number(), e.source(), e.description());
        } catch (const std::bad_alloc&) {
            handle(host::err::kOutOfMemory, "Quorvane", "Out of memory");
        } catch (const std::exception& e) {
            handle(host::err::kInvalidArgument, "Quorvane", e.what());
        }
    }

    // The location text: reported name, source location, a blank and the line text.
    std::string location() const;

private:
    void handle(std::int32_t number, const std::string& source, const std::string& description);

    const char* name_;
    const char* source_;
    Flag flag_;
    std::int32_t line_ = 0;
};

}  // namespace errors

// Marks the statement that follows with its source line; needs the procedure's handler `here`.
// It stands in front of declarations too, so it cannot wrap the statement; instead it declares
// the line and reads it back, which fails to compile wherever the marker alone would become the
// body of an unbraced if, else, for or while (the read finds the name out of scope) rather than
// leave the statement running unguarded.
#define STEP QUORVANE_STEP_AT(__COUNTER__, __LINE__)
#define QUORVANE_STEP_AT(n, line) \
    QUORVANE_STEP_NAMED(QUORVANE_STEP_PASTE(step_marker_needs_a_braced_block_, n), line)
#define QUORVANE_STEP_PASTE(a, b) a##b
#define QUORVANE_STEP_NAMED(name, line) \
    constexpr std::int32_t name = line; \
    here.at(name);
