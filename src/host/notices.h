#pragma once
#include <functional>
#include <string>

namespace host {

// Told each notice the host gives the user while it works: a value a format limit changed, a
// column a reader could not take, … The program prints them. The listener is the run context's
// (host/run_context.h); nothing is told when it has none.
using NoticeListener = std::function<void(const std::string& text)>;

// Hands `text` to that listener, if any. Never throws: a listener's failure loses the notice, not
// the run.
void notice(const std::string& text);

}  // namespace host
