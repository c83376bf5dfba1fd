#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/table.h"
#include "linegen/record_to_line.h"

namespace linegen {

// A computed field of the output: a double of precision 25 with its decimals.
struct ResultField {
    const char* name;
    std::int32_t scale;
    bool zOnly;
    bool geodesicOnly = false;    // asked for by the run's options
    bool lineLengthOnly = false;  // for lines with a length of their own (rhumb, great circle)
};
inline constexpr std::int32_t kResultPrecision = 25;
// In the order they are added.
inline constexpr std::array<ResultField, 10> kResultFields = {{{"Dist_2D", 9, false},
                                                               {"Dist_3D", 6, true},
                                                               {"Dist_Geod", 9, false, true},
                                                               {"Dist_Line", 9, false, false, true},
                                                               {"From_X", 6, false},
                                                               {"From_Y", 6, false},
                                                               {"From_Z", 6, true},
                                                               {"To_X", 6, false},
                                                               {"To_Y", 6, false},
                                                               {"To_Z", 6, true}}};
// Whether the output of a run gets the field.
bool added(const ResultField& field, bool zInUse);

// What becomes of one input field in the output.
struct FieldPlan {
    std::string name;                       // the input's
    std::optional<std::string> passedOver;  // not copied, and why
    bool told = true;        // a field passed over is named to the user (a column of the source)
    std::string outputName;  // copied: the name it gets
    std::string renamed;     // copied under another name: why
};

// The plan for each field of the input class, in its order, by the naming rule of the output
// store in force (for a shapefile's dBASE table: ten bytes, no blank at the end). A name the rule
// holds stays as it is; a longer one is cut to the most it holds, then shortened further while an
// input field or an output field named so far bears the cut name; blanks it would end in go
// where the output keeps none.
// Output names hold no comma (the name map splits its entries at their last one) and differ from
// each other ignoring case, since every lookup by name does; a name that is taken gets a numbered
// suffix instead.
std::vector<FieldPlan> planOutputFields(const host::Ref<host::IClass>& inputClass, bool zInUse);

// The line that tells a copied field written under another name than its own.
std::string renamedNotice(const std::string& input, const std::string& output,
                          const std::string& why);

// Puts into the name map the names the store really gave the copied fields: `planned` is the
// field list the output was created from, `created` the new class's. Fails (host invalid
// argument) when the two do not hold the same fields.
void takeCreatedNames(const host::IFields& planned, const host::IFields& created,
                      FieldNameMap& nameMap);

}  // namespace linegen
