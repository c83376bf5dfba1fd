#include "linegen/create_new_fc.h"

#include <array>
#include <vector>

#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/map.h"
#include "host/shapefile_store.h"
#include "linegen/field_names.h"

namespace linegen {

using host::Ref;

namespace {

struct ResultField {
    const char* name;
    std::int32_t scale;
    bool zOnly;
};
// In the order they are added; all doubles of precision 25.
constexpr std::array<ResultField, 8> kResultFields = {{{"Dist_2D", 9, false},
                                                       {"Dist_3D", 6, true},
                                                       {"From_X", 6, false},
                                                       {"From_Y", 6, false},
                                                       {"From_Z", 6, true},
                                                       {"To_X", 6, false},
                                                       {"To_Y", 6, false},
                                                       {"To_Z", 6, true}}};
constexpr std::int32_t kResultPrecision = 25;
constexpr std::size_t kMaxFieldNameBytes = 10;

bool isNotCopied(const std::string& name) {
    const std::string upper = host::upperCase(name);
    return upper == "SHAPE" || upper == "FID" || upper == "OID";
}

// Drops the last character (a whole UTF-8 sequence).
void dropLastCharacter(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

bool givenAlready(const std::vector<std::string>& given, const std::string& name) {
    for (const auto& g : given) {
        if (host::equalsIgnoringCase(g, name)) return true;
    }
    return false;
}

// A name of at most ten bytes stays as it is. A longer one is cut to ten, then shortened further
// while an input field or an output field named so far bears the cut name.
std::string outputFieldName(const std::string& name, const Ref<host::IClass>& inputClass,
                            const std::vector<std::string>& given) {
    if (name.size() <= kMaxFieldNameBytes) return name;
    std::string candidate = name;
    while (candidate.size() > kMaxFieldNameBytes) dropLastCharacter(candidate);
    while (!candidate.empty() &&
           (inputClass->FindField(candidate) >= 0 || givenAlready(given, candidate))) {
        dropLastCharacter(candidate);
    }
    if (candidate.empty()) {
        host::raiseHost(host::err::kHostInvalidArgument,
                        "No unique output name of at most ten characters for the field " + name);
    }
    return candidate;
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
            STEP pInputClass = asStandaloneTable(vInput)->Table();
            pSpatialRef = std::make_shared<host::UnknownCoordinateSystem>();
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
        auto pShapeField = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
        pShapeField->SetGeometryDef(pGeomDef);
        STEP pFields->AddField(pShapeField);

        // This creation's entries replace whatever an earlier, failed attempt left behind.
        colFieldMap.clear();
        std::vector<std::string> given;
        for (std::int32_t i = 0; i < inCount; ++i) {
            STEP Ref<host::IField> pInField = pInFields->Field(i);
            const std::string name = pInField->Name();
            if (isNotCopied(name)) continue;
            STEP const std::string outName = outputFieldName(name, pInputClass, given);
            given.push_back(outName);
            colFieldMap.push_back(name + "," + outName);
            STEP Ref<host::IFieldEdit> pCopy = host::Clone(pInField).As<host::IFieldEdit>();
            pCopy->SetName(outName);
            // The store supplies the output's own identifier and takes no second one: an input
            // identifier of another name ("pid", "ogc_fid") arrives as an integer attribute.
            if (pCopy->Type() == host::kFieldOID) pCopy->SetType(host::kFieldInteger);
            STEP pFields->AddField(pCopy);
        }

        for (const auto& r : kResultFields) {
            if (r.zOnly && !zInUse) continue;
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
