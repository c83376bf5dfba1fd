#pragma once
#include <functional>
#include <string>

namespace host {

// Told each notice the host gives the user while it works: a value a format limit changed, a
// column a reader could not take, … The program prints them; nothing is told when no listener is
// set. Setting one replaces the one before; an empty function removes it.
using NoticeListener = std::function<void(const std::string& text)>;
void SetNoticeListener(NoticeListener listener);

// Hands `text` to the listener, if any. Never throws: a listener's failure loses the notice, not
// the run.
void notice(const std::string& text);

}  // namespace host
