/*
 * Decides field by field what the output takes over from the input and under which name, and later
 * brings the name map in line with the names the store gave. The planning walks the input fields
 * once: each is either passed over with a reason or named by nameCopy, which sees the names given
 * so far, so an earlier field has first claim. takeCreatedNames belongs after the creation,
 * because it pairs planned and created fields by position.
 */
#include "linegen/output_fields.h"

#include <algorithm>

#include "host/host_error.h"
#include "host/output_store.h"
#include "host/run_options.h"
#include "linegen/field_names.h"

namespace linegen {
namespace {

// Why the output passes over an input field, or nothing when it copies it. Both input kinds
// follow the same rules; the name map then lists exactly the copied fields, so the record step
// copies what the schema holds and nothing else.
std::optional<std::pair<std::string, bool>> passedOverBecause(const host::IField& field,
                                                              bool zInUse) {
    const std::string& name = field.Name();
    const std::string upper = host::upperCase(name);
    // The point itself becomes the line; the identifier the host numbers records by when the
    // source has no identifier column ("FID", "OID") is no column of the source either.
    if (field.Type() == host::kFieldGeometry)
        return std::pair{std::string("it is the input's geometry"), name != "Shape"};
    // The geometry itself has returned above, so this is an ordinary column that happens to bear
    // the name, and the user is told of it.
    if (upper == "SHAPE")
        return std::pair{std::string("the name is reserved for the output's geometry"), true};
    if (upper == "FID" || upper == "OID") {
        if (field.Type() == host::kFieldOID)
            return std::pair{
                std::string("it is the input's object id, and the output numbers its lines itself"),
                name != "FID" && name != "OID"};
        return std::pair{std::string("the name is reserved for object ids"), true};
    }
    // Only a result field that this run adds displaces an input field: without Z in use, an input
    // "Dist_3D" is copied like any other column.
    for (const auto& r : kResultFields) {
        if (added(r, zInUse) && upper == host::upperCase(r.name))
            return std::pair{std::string("the computed ") + r.name + " takes its place", true};
    }
    return std::nullopt;
}

// Drops the last character (a whole UTF-8 sequence).
void dropLastCharacter(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // Continuation bytes have the form 10xxxxxx, so the loop goes on until it has removed a
        // lead byte or a plain ASCII one: for a two-byte character it runs twice.
        if ((c & 0xC0) != 0x80) break;
    }
}

// The name cut, at a character boundary, to what the output's names hold: at most its bytes,
// without the blanks it would end in where it keeps none.
std::string cutTo(std::string s, const host::FieldNaming& naming, std::size_t room = 0) {
    // A maximum of zero means no limit. `room` keeps bytes free for a suffix: ten bytes less two
    // for "_1" leave eight. The subtraction is guarded because the sizes are unsigned and would
    // wrap.
    if (naming.maxBytes > 0) {
        const std::size_t bytes = naming.maxBytes > room ? naming.maxBytes - room : 0;
        while (s.size() > bytes) dropLastCharacter(s);
    }
    while (!naming.trailingBlanks && !s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool givenAlready(const std::vector<std::string>& given, const std::string& name) {
    return std::any_of(given.begin(), given.end(),
                       [&](const std::string& g) { return host::equalsIgnoringCase(g, name); });
}

std::string joined(const std::vector<std::string>& reasons) {
    std::string text;
    for (const auto& r : reasons) text += (text.empty() ? "" : ", and ") + r;
    return text;
}

// Fills in the output name and, when it differs from the input's, the reasons. It tries the name
// as the output can hold it, then shorter forms if it had to be cut, and last a numbered suffix.
void nameCopy(FieldPlan& plan, const host::Ref<host::IClass>& inputClass,
              const std::vector<std::string>& given, const host::FieldNaming& naming) {
    const std::string& name = plan.name;
    const auto storeKeeps = [&](const std::string& c) { return givenAlready(naming.reserved, c); };
    // Input fields count even when their turn is still to come, so a changed name does not take
    // one that a later field could keep.
    const auto taken = [&](const std::string& c) {
        return inputClass->FindField(c) >= 0 || givenAlready(given, c) || isReservedFieldName(c) ||
               host::upperCase(c) == "SHAPE" || storeKeeps(c);
    };
    const auto commaFree = [](std::string s) {
        std::replace(s.begin(), s.end(), ',', '_');
        return s;
    };
    std::vector<std::string> why;
    const std::size_t most = naming.maxBytes > 0 ? naming.maxBytes : name.size();
    const std::string cut = cutTo(name, naming);
    const bool blankCut = cut.size() < std::min(name.size(), most);
    const std::string holds = naming.what + " holds at most " + std::to_string(most) + " bytes";
    if (name.size() > most)
        why.push_back(blankCut ? holds + " and ends in no blank" : holds);
    else if (blankCut)
        why.push_back(naming.what + " ends in no blank");
    if (name.find(',') != std::string::npos) why.push_back("output names hold no comma");

    // A name kept whole is found in the input as itself, so taken() would refuse it; it is checked
    // only against the store's own names and those given. One whose comma became "_" is a new name
    // and has to pass every test.
    const bool hadComma = name.find(',') != std::string::npos;
    std::string candidate = commaFree(cut);
    // With ten bytes, "Population_2010" is cut to "Population"; if that is taken, "Populatio" is
    // tried next. When nothing is left, the numbered suffix below takes over.
    if (cut.size() < name.size()) {
        const std::string first = candidate;
        while (!candidate.empty() && taken(candidate)) {
            dropLastCharacter(candidate);
            while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
        }
        if (!candidate.empty()) {
            if (candidate != first) why.push_back("\"" + first + "\" is another field's name");
            plan.outputName = candidate;
            plan.renamed = joined(why);
            return;
        }
    } else if (!storeKeeps(candidate) &&
               (hadComma ? !taken(candidate) : !givenAlready(given, candidate))) {
        plan.outputName = candidate;
        plan.renamed = joined(why);
        return;
    }
    // The name gives way as the number grows, so the whole stays within the limit: "Population"
    // becomes "Populati_1", and at n = 10 "Populat_10".
    for (std::size_t n = 1;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        candidate = commaFree(cutTo(name, naming, suffix.size())) + suffix;
        if (!taken(candidate)) {
            // The clash is put ahead of the reasons gathered above, since it is what led to the
            // number.
            const std::string own = commaFree(name);
            why.insert(why.begin(),
                       storeKeeps(own) ? "the output keeps a column of its own under that name"
                       : own == name   ? "another field has its name, ignoring letter case"
                                       : "\"" + own + "\" is another field's name");
            plan.outputName = candidate;
            plan.renamed = joined(why);
            return;
        }
    }
}

}  // namespace

// Each flag set on a field adds a condition and all of them must hold; a field with no flag is in
// every output.
bool added(const ResultField& r, bool zInUse) {
    return (!r.zOnly || zInUse) && (!r.geodesicOnly || host::runOptions().geodesic) &&
           (!r.lineLengthOnly || hasLineLength(host::runOptions()));
}

std::vector<FieldPlan> planOutputFields(const host::Ref<host::IClass>& inputClass, bool zInUse) {
    const host::Ref<host::IFields> fields = inputClass->Fields();
    std::vector<FieldPlan> plans;
    std::vector<std::string> given;
    const host::FieldNaming naming = host::outputStore().FieldNames();
    for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
        const host::Ref<host::IField> field = fields->Field(i);
        FieldPlan& plan = plans.emplace_back();
        plan.name = field->Name();
        if (auto passed = passedOverBecause(*field, zInUse)) {
            plan.passedOver = passed->first;
            plan.told = passed->second;
            continue;
        }
        nameCopy(plan, inputClass, given, naming);
        // Recorded for the fields that follow: of "Name" and "NAME", the first keeps its name and
        // the second becomes "NAME_1" if that is free.
        given.push_back(plan.outputName);
    }
    return plans;
}

std::string renamedNotice(const std::string& input, const std::string& output,
                          const std::string& why) {
    return "field \"" + input + "\" is written as \"" + output + "\"" +
           (why.empty() ? "" : ": " + why);
}

void takeCreatedNames(const host::IFields& planned, const host::IFields& created,
                      FieldNameMap& nameMap) {
    // The geometry and object id are left out on both sides, so that the remaining fields line up
    // by position.
    const auto attributes = [](const host::IFields& fields) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < fields.FieldCount(); ++i) {
            const host::Ref<host::IField> f = fields.Field(i);
            if (f->Type() != host::kFieldGeometry && f->Type() != host::kFieldOID)
                names.push_back(f->Name());
        }
        return names;
    };
    const std::vector<std::string> asked = attributes(planned), made = attributes(created);
    // With unequal counts the positions would pair the wrong fields, so this fails before an entry
    // is changed.
    if (asked.size() != made.size()) {
        host::raiseHost(host::err::kHostInvalidArgument,
                        "The output was created with " + std::to_string(made.size()) +
                            " attribute fields where " + std::to_string(asked.size()) +
                            " were asked for");
    }
    for (std::string& entry : nameMap) {
        // The input's name may hold commas but the output's does not, so the last one divides
        // them: "a,b,a_b" gives the output name "a_b".
        const auto comma = entry.rfind(',');
        const std::string output = entry.substr(comma + 1);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (host::equalsIgnoringCase(asked[i], output)) {
                // Only the part after the comma is replaced; the input's name stays as the key by
                // which the record step finds the field.
                entry.replace(comma + 1, std::string::npos, made[i]);
                break;
            }
        }
    }
}

}  // namespace linegen
