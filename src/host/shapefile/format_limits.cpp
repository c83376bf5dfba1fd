#include "host/shapefile/format_limits.h"

#include "host/notices.h"

namespace host::gdal {

void FormatLimitCounts::report(const std::string& file, const std::function<Field*(int)>& fieldAt) {
    for (const auto& [key, count] : counts_) {
        const auto [index, limit] = key;
        const Field* field = fieldAt(index);
        const bool one = count == 1;
        const std::string decimals = std::to_string(field ? field->decimals : 0);
        const std::string width = std::to_string(field ? field->width : 0);
        // What was counted, in the singular and the plural, and what the format did to it.
        struct Said {
            const char* one;
            const char* many;
            std::string done;
        };
        const Said said = [&]() -> Said {
            switch (limit) {
                case FormatLimit::TextCut:
                    return {"text", "texts",
                            " cut to 254 bytes, the most a dBASE text field holds"};
                case FormatLimit::TimeDropped:
                    return {"date-time", "date-times",
                            " written without the time of day, which a dBASE date does not hold"};
                case FormatLimit::RoundedToZero:
                    return {"number", "numbers",
                            " other than 0 written as 0, too small for the field's " + decimals +
                                " decimals"};
                case FormatLimit::Rounded:
                    return {"number", "numbers",
                            " rounded to the field's " + decimals + " decimals: " + width +
                                " characters hold no text that reads back as " +
                                (one ? "it" : "them")};
                case FormatLimit::EmptyTextReadAsNull:
                    return {"empty text", "empty texts",
                            ", which readers of a dBASE text field take for no value (null)"};
                case FormatLimit::EdgeBlanksDropped:
                    return {"text", "texts",
                            " beginning or ending in blanks, which readers of a dBASE text field "
                            "drop"};
                case FormatLimit::None:
                    break;
            }
            return {nullptr, nullptr, ""};
        }();
        if (!said.one) continue;
        const std::string what =
            std::to_string(count) + " " + (one ? said.one : said.many) + said.done;
        notice("field " + (field ? field->name : std::string("?")) + " of " + file + ": " + what);
    }
    counts_.clear();
}

}  // namespace host::gdal
