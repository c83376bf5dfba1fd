/*
 * Creates the output line feature class for an input layer or table, and the map from input field
 * names to output ones. The input gives the fields and the coordinate system, which a run option
 * can replace, and the user may refuse to overwrite result fields. After that the store is opened
 * and the class created with the shape, the copied fields and the result fields, in that order.
 * The names the store really gave are then read back into the map, and renamings are told.
 */
#include "linegen/create_new_fc.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/map.h"
#include "host/notices.h"
#include "host/output_store.h"
#include "host/run_options.h"
#include "host/workspace.h"
#include "linegen/field_names.h"
#include "linegen/output_fields.h"

namespace linegen {

using host::Ref;

namespace {

// The folder part of the output path (the root for a file directly in it) and the file name.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        throw host::HostError(host::err::kInvalidArgument, "Quorvane",
                              "The output path \"" + path + "\" names no folder");
    }
    // A slash at 0 would leave an empty folder: "/a.shp" gives "/", while "/data/a.shp" gives
    // "/data".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// With no slash rfind gives npos, and npos + 1 is 0, so the whole path comes back; CreateNewFC has
// already failed in folderOf by then.
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Ref<host::IFeatureClass> CreateNewFC(const InputObject& vInput, const std::string& sInputKind,
                                     const std::string& outputPath, bool zInUse,
                                     FieldNameMap& colFieldMap) {
    Ref<host::IFeatureClass> result;
    errors::Procedure here("CreateNewFC ", __FILE__, errors::Raise);
    here.run([&] {
        // A kind other than TABLE, compared without regard to case, is taken for a feature layer.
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
        // Lines drawn into another coordinate system are written in it.
        if (host::runOptions().outputSpatialReference)
            pSpatialRef = host::runOptions().outputSpatialReference;
        STEP Ref<host::IFields> pInFields = pInputClass->Fields();
        STEP const std::int32_t inCount = pInFields->FieldCount();

        std::string present;
        for (std::int32_t i = 0; i < inCount; ++i) {
            STEP const std::string name = pInFields->Field(i)->Name();
            // Names collect as "A, B" so that one question covers them all.
            if (isResultFieldName(name)) present += (present.empty() ? "" : ", ") + name;
        }
        if (!present.empty()) {
            STEP const int answer = forms::runtime().MsgBox(
                "The following fields are found in your input file: " + present + "\r\n" +
                    "Press YES to overwrite values for " + present + " in the output file" +
                    "\r\n" + "or NO to exit function",
                forms::kYesNo | forms::kCriticalIcon, "Overwrite Values?");
            // This leaves the lambda alone, before the store is opened or colFieldMap cleared, so
            // the caller gets an unset result and its map unchanged.
            if (answer == forms::kAnswerNo) return;
        }

        STEP Ref<host::IWorkspaceFactory> pWSFactory = host::NewShapefileWorkspaceFactory();
        STEP Ref<host::IFeatureWorkspace> pFWorkspace =
            pWSFactory->OpenFromFile(folderOf(outputPath), 0).As<host::IFeatureWorkspace>();

        auto pFields = std::make_shared<host::Fields>();
        auto pGeomDef = std::make_shared<host::GeometryDef>();
        pGeomDef->SetGeometryType(host::kGeometryPolyline);
        pGeomDef->SetSpatialReference(pSpatialRef);
        // The output has Z only when zInUse and the run's lineZ option are both set.
        pGeomDef->SetHasZ(zInUse && host::runOptions().lineZ);
        // The name must match the shape field name handed to CreateFeatureClass below.
        auto pShapeField = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
        pShapeField->SetGeometryDef(pGeomDef);
        STEP pFields->AddField(pShapeField);

        // This creation's entries replace whatever an earlier, failed attempt left behind.
        colFieldMap.clear();
        // The loop below reads plans[i] for input field i, so the plans must come in field order
        // and number at least inCount.
        STEP const std::vector<FieldPlan> plans = planOutputFields(pInputClass, zInUse);
        std::vector<std::string> whyRenamed;  // beside each entry of the name map
        for (std::int32_t i = 0; i < inCount; ++i) {
            const FieldPlan& plan = plans[static_cast<std::size_t>(i)];
            if (plan.passedOver) {
                if (plan.told)
                    host::notice("input field \"" + plan.name +
                                 "\" is not copied: " + *plan.passedOver);
                continue;
            }
            // Both lists grow together, so whyRenamed[k] explains colFieldMap[k]; a passed-over
            // field adds to neither.
            colFieldMap.push_back(plan.name + "," + plan.outputName);
            whyRenamed.push_back(plan.renamed);
            STEP Ref<host::IField> pInField = pInFields->Field(i);
            // The new name and type go on a clone, not on the field object the input handed out.
            STEP Ref<host::IFieldEdit> pCopy = host::Clone(pInField).As<host::IFieldEdit>();
            pCopy->SetName(plan.outputName);
            // The store supplies the output's own identifier and takes no second one: an input
            // identifier of another name ("pid", "ogc_fid") arrives as an integer attribute.
            if (pCopy->Type() == host::kFieldOID) pCopy->SetType(host::kFieldInteger);
            STEP pFields->AddField(pCopy);
        }

        for (const auto& r : kResultFields) {
            if (!added(r, zInUse)) continue;
            STEP const std::int32_t existing = pFields->FindField(r.name);
            // A copied field of the same name gives way, so the result field is a double with its
            // own precision and scale whatever type the input had.
            STEP if (existing >= 0) pFields->DeleteField(pFields->Field(existing));
            STEP pFields->AddField(std::make_shared<host::Field>(r.name, host::kFieldDouble, 0,
                                                                 kResultPrecision, r.scale));
        }

        STEP result = pFWorkspace->CreateFeatureClass(fileNameOf(outputPath), pFields, nullptr,
                                                      nullptr, host::kFeatureSimple, "Shape", " ");
        // The store may name a field otherwise than asked; the map holds what the output has.
        STEP takeCreatedNames(*pFields, *result->Fields(), colFieldMap);
        for (std::size_t k = 0; k < colFieldMap.size(); ++k) {
            const std::string& entry = colFieldMap[k];
            // The last comma splits an entry, so an input name may hold commas: "A,B,A_B" gives
            // "A,B" and "A_B". An output name may not.
            const auto comma = entry.rfind(',');
            const std::string input = entry.substr(0, comma), output = entry.substr(comma + 1);
            if (output == input) continue;
            // With no reason from the plan, the difference is put down to the store.
            const std::string& planned = whyRenamed[k];
            host::notice(
                renamedNotice(input, output, planned.empty() ? "the store names it so" : planned));
        }
    });
    return result;
}

}  // namespace linegen
