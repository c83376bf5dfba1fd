#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace host::gdal {

// What a limit of the target format did to a value it otherwise took as it is.
enum class FormatLimit {
    None,
    TextCut,              // text longer than a dBASE field holds, cut at a character boundary
    TimeDropped,          // a date with a time of day, written to a date field that holds none
    RoundedToZero,        // a number other than 0 too small for the field's decimals
    Rounded,              // a number with more digits than the field's width holds, rounded to its
                          // decimals
    EmptyTextReadAsNull,  // an empty text, which readers of a dBASE field take for null
    EdgeBlanksDropped,    // blanks a text begins or ends in, which readers of a dBASE field drop
};

// The values a format limit changed as they were set, counted by field and kind.
class FormatLimitCounts {
public:
    // What a report says of a field; nothing for a field it does not know.
    struct Field {
        std::string name;
        int width = 0;
        int decimals = 0;
    };

    void note(int field, FormatLimit limit) {
        if (limit != FormatLimit::None) ++counts_[{field, limit}];
    }
    // Tells, as one host notice per field and kind, what the format limits changed since the
    // last report, naming `file`, then counts afresh.
    void report(const std::string& file, const std::function<Field*(int)>& fieldAt);

private:
    std::map<std::pair<int, FormatLimit>, std::int64_t> counts_;
};

}  // namespace host::gdal
