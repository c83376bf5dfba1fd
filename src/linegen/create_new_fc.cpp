#include "linegen/create_new_fc.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/map.h"
#include "host/notices.h"
#include "host/run_options.h"
#include "host/shapefile_store.h"
#include "host/workspace.h"
#include "linegen/field_names.h"

namespace linegen {

using host::Ref;

namespace {

struct ResultField {
    const char* name;
    std::int32_t scale;
    bool zOnly;
    bool geodesicOnly = false;  // asked for by the run's options
};
// In the order they are added; all doubles of precision 25.
constexpr std::array<ResultField, 9> kResultFields = {{{"Dist_2D", 9, false},
                                                       {"Dist_3D", 6, true},
                                                       {"Dist_Geod", 9, false, true},
                                                       {"From_X", 6, false},
                                                       {"From_Y", 6, false},
                                                       {"From_Z", 6, true},
                                                       {"To_X", 6, false},
                                                       {"To_Y", 6, false},
                                                       {"To_Z", 6, true}}};

bool added(const ResultField& r, bool zInUse) {
    return (!r.zOnly || zInUse) && (!r.geodesicOnly || host::runOptions().geodesic);
}
constexpr std::int32_t kResultPrecision = 25;
constexpr std::size_t kMaxFieldNameBytes = 10;

struct PassedOver {
    std::string why;
    bool told;  // named to the user: every column of the source is, the output's own stand-ins not
};

// Why the output passes over an input field, or nothing when it copies it. Both input kinds
// follow the same rules; the name map then lists exactly the copied fields, so the record step
// copies what the schema holds and nothing else.
std::optional<PassedOver> passedOverBecause(const host::IField& field, bool zInUse) {
    const std::string& name = field.Name();
    const std::string upper = host::upperCase(name);
    // The point itself becomes the line; the identifier the host numbers records by when the
    // source has no identifier column ("FID", "OID") is no column of the source either.
    if (field.Type() == host::kFieldGeometry)
        return PassedOver{"it is the input's geometry", name != "Shape"};
    if (upper == "SHAPE") return PassedOver{"the name is reserved for the output's geometry", true};
    if (upper == "FID" || upper == "OID") {
        if (field.Type() == host::kFieldOID)
            return PassedOver{
                "it is the input's object id, and the output numbers its lines itself",
                name != "FID" && name != "OID"};
        return PassedOver{"the name is reserved for object ids", true};
    }
    for (const auto& r : kResultFields) {
        if (added(r, zInUse) && upper == host::upperCase(r.name))
            return PassedOver{std::string("the computed ") + r.name + " takes its place", true};
    }
    return std::nullopt;
}

// Drops the last character (a whole UTF-8 sequence).
void dropLastCharacter(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// The name cut, at a character boundary, to at most `bytes` bytes.
std::string cutTo(std::string s, std::size_t bytes) {
    while (s.size() > bytes) dropLastCharacter(s);
    return s;
}

bool givenAlready(const std::vector<std::string>& given, const std::string& name) {
    for (const auto& g : given) {
        if (host::equalsIgnoringCase(g, name)) return true;
    }
    return false;
}

struct OutputName {
    std::string name;
    std::string why;  // why it is more than the input name cut to ten bytes; empty when it is not
};

// A name of at most ten bytes stays as it is. A longer one is cut to ten, then shortened further
// while an input field or an output field named so far bears the cut name. Output names hold no
// comma (the name map splits its entries at their last one) and differ from each other ignoring
// case, since every lookup by name does; a name that is taken gets a numbered suffix instead.
OutputName outputFieldName(const std::string& name, const Ref<host::IClass>& inputClass,
                           const std::vector<std::string>& given) {
    const auto taken = [&](const std::string& c) {
        return inputClass->FindField(c) >= 0 || givenAlready(given, c) || isReservedFieldName(c) ||
               host::upperCase(c) == "SHAPE";
    };
    const auto commaFree = [](std::string s) {
        std::replace(s.begin(), s.end(), ',', '_');
        return s;
    };
    const bool hadComma = name.find(',') != std::string::npos;
    const std::string why = hadComma ? "output names hold no comma" : "";

    std::string candidate = commaFree(cutTo(name, kMaxFieldNameBytes));
    if (candidate.size() < name.size()) {
        while (!candidate.empty() && taken(candidate)) dropLastCharacter(candidate);
        if (!candidate.empty()) return {candidate, why};
    } else if (hadComma ? !taken(candidate) : !givenAlready(given, candidate)) {
        return {candidate, why};
    }
    for (std::size_t n = 1;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        candidate = commaFree(cutTo(name, kMaxFieldNameBytes - suffix.size())) + suffix;
        if (!taken(candidate)) {
            return {candidate, "another field has its name, ignoring letter case" +
                                   (why.empty() ? std::string() : ", and " + why)};
        }
    }
}

// The folder part of the output path (the root for a file directly in it) and the file name.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        throw host::HostError(host::err::kInvalidArgument, "Quorvane",
                              "The output path \"" + path + "\" names no folder");
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Ref<host::IFeatureClass> CreateNewFC(const InputObject& vInput, const std::string& sInputKind,
                                     const std::string& outputPath, bool zInUse,
                                     FieldNameMap& colFieldMap) {
    Ref<host::IFeatureClass> result;
    errors::Procedure here("CreateNewFC ", __FILE__, errors::Raise);
    here.run([&] {
        const bool isTable = host::upperCase(sInputKind) == "TABLE";
        Ref<host::IClass> pInputClass;
        Ref<host::ISpatialReference> pSpatialRef;
        if (isTable) {
            STEP Ref<host::IStandaloneTable> pStTable = asStandaloneTable(vInput);
            STEP pInputClass = pStTable->Table();
            // A table has no coordinate system of its own; one the map gives it (a host that
            // can) goes to the output, else the output has none.
            if (pStTable.Is<host::IGeoDataset>()) {
                STEP pSpatialRef = pStTable.As<host::IGeoDataset>()->SpatialReference();
            }
            if (!pSpatialRef) pSpatialRef = std::make_shared<host::UnknownCoordinateSystem>();
        } else {
            STEP Ref<host::IFeatureLayer> pFLayer = asFeatureLayer(vInput);
            STEP pInputClass = pFLayer->FeatureClass();
            STEP pSpatialRef = pFLayer.As<host::IGeoDataset>()->SpatialReference();
        }
        STEP Ref<host::IFields> pInFields = pInputClass->Fields();
        STEP const std::int32_t inCount = pInFields->FieldCount();

        std::string present;
        for (std::int32_t i = 0; i < inCount; ++i) {
            STEP const std::string name = pInFields->Field(i)->Name();
            if (isResultFieldName(name)) present += (present.empty() ? "" : ", ") + name;
        }
        if (!present.empty()) {
            STEP const int answer = forms::runtime().MsgBox(
                "The following fields are found in your input file: " + present + "\r\n" +
                    "Press YES to overwrite values for " + present + " in the output file" +
                    "\r\n" + "or NO to exit function",
                forms::kYesNo | forms::kCriticalIcon, "Overwrite Values?");
            if (answer == forms::kAnswerNo) return;
        }

        STEP Ref<host::IWorkspaceFactory> pWSFactory = host::NewShapefileWorkspaceFactory();
        STEP Ref<host::IFeatureWorkspace> pFWorkspace =
            pWSFactory->OpenFromFile(folderOf(outputPath), 0).As<host::IFeatureWorkspace>();

        auto pFields = std::make_shared<host::Fields>();
        auto pGeomDef = std::make_shared<host::GeometryDef>();
        pGeomDef->SetGeometryType(host::kGeometryPolyline);
        pGeomDef->SetSpatialReference(pSpatialRef);
        pGeomDef->SetHasZ(zInUse && host::runOptions().lineZ);
        auto pShapeField = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
        pShapeField->SetGeometryDef(pGeomDef);
        STEP pFields->AddField(pShapeField);

        // This creation's entries replace whatever an earlier, failed attempt left behind.
        colFieldMap.clear();
        std::vector<std::string> given;
        for (std::int32_t i = 0; i < inCount; ++i) {
            STEP Ref<host::IField> pInField = pInFields->Field(i);
            const std::string name = pInField->Name();
            if (const auto passed = passedOverBecause(*pInField, zInUse)) {
                if (passed->told)
                    host::notice("input field \"" + name + "\" is not copied: " + passed->why);
                continue;
            }
            STEP const OutputName out = outputFieldName(name, pInputClass, given);
            if (!out.why.empty()) {
                host::notice("input field \"" + name + "\" is copied as \"" + out.name +
                             "\": " + out.why);
            }
            given.push_back(out.name);
            colFieldMap.push_back(name + "," + out.name);
            STEP Ref<host::IFieldEdit> pCopy = host::Clone(pInField).As<host::IFieldEdit>();
            pCopy->SetName(out.name);
            // The store supplies the output's own identifier and takes no second one: an input
            // identifier of another name ("pid", "ogc_fid") arrives as an integer attribute.
            if (pCopy->Type() == host::kFieldOID) pCopy->SetType(host::kFieldInteger);
            STEP pFields->AddField(pCopy);
        }

        for (const auto& r : kResultFields) {
            if (!added(r, zInUse)) continue;
            STEP const std::int32_t existing = pFields->FindField(r.name);
            STEP if (existing >= 0) pFields->DeleteField(pFields->Field(existing));
            STEP pFields->AddField(std::make_shared<host::Field>(r.name, host::kFieldDouble, 0,
                                                                 kResultPrecision, r.scale));
        }

        STEP result = pFWorkspace->CreateFeatureClass(fileNameOf(outputPath), pFields, nullptr,
                                                      nullptr, host::kFeatureSimple, "Shape", " ");
    });
    return result;
}

}  // namespace linegen
