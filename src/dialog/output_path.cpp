#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/data_files.h"
#include "host/fields.h"
#include "host/file_system.h"
#include "host/output_store.h"
#include "host/workspace.h"

using host::Ref;

namespace {

constexpr std::int16_t kTab = 9;

}  // namespace

void frmQuorvane::txtLine_Click() {
    errors::Procedure here("txtLine_Click ", __FILE__, errors::Report);
    here.run([&] {
        STEP GetShapeName(txtLine, cdlgLine);
        STEP EnableProcessButton();
    });
}

void frmQuorvane::txtLine_KeyPress(std::int16_t& KeyAscii) {
    errors::Procedure here("txtLine_KeyPress ", __FILE__, errors::Report);
    here.run([&] {
        if (KeyAscii != kTab) {
            STEP GetShapeName(txtLine, cdlgLine);
            // The key opened the chooser; it must not be typed into the chosen path.
            KeyAscii = 0;
        }
        STEP EnableProcessButton();
    });
}

// The name is refused when it or any file a Yes would delete is the same file (by identity,
// whatever path reaches it) as data of the document: a table, a layer at any depth, a raster, a
// layer that is not valid. The test by name of the feature layers the map holds directly stays
// as well; ignoring case, it only ever refuses more.
bool frmQuorvane::isInCurrentMap(const std::string& path, const std::vector<std::string>& parts) {
    const std::string chosenCut =
        host::upperCase(path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string());
    for (std::int32_t i = 0; i < pMap->LayerCount(); ++i) {
        Ref<host::ILayer> pLayer = pMap->Layer(i);
        if (!pLayer.Is<host::IFeatureLayer>() || !pLayer->Valid()) continue;
        Ref<host::IDataset> pDataset =
            pLayer.As<host::IFeatureLayer>()->FeatureClass().As<host::IDataset>();
        if (!pDataset) continue;
        if (chosenCut ==
            host::upperCase(pDataset->Workspace()->PathName() + "/" + pDataset->Name()))
            return true;
    }
    Ref<host::IDataFiles> pFiles = pMxDoc.As<host::IDataFiles>();
    if (pFiles->HoldsFile(path)) return true;
    for (const std::string& part : parts) {
        if (pFiles->HoldsFile(part)) return true;
    }
    return false;
}

void frmQuorvane::GetShapeName(forms::TextBox& txtBox, forms::FileDialog& cdlgBox) {
    errors::Procedure here("GetShapeName ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFileSystemObject> fso = host::CreateFileSystemObject();
        for (;;) {
            // A cancel gives up the choice: the box keeps the path it held, which is what the
            // user saw and what a run would use. Were the name the chooser kept tested instead, a
            // name the map shows would be refused again after every cancel, and the only way out
            // would be to type another name.
            STEP if (!cdlgBox.ShowSave()) return;
            const std::string name = cdlgBox.FileName();
            // Any file of the output the name stands for counts as an existing file of that
            // name: a stale .prj or .cpg would otherwise be taken into a new shapefile.
            STEP const host::IOutputStore& store = host::outputStore();
            STEP const std::vector<std::string> parts = store.ExistingFiles(name);
            STEP if (!fso->FileExists(name) && parts.empty()) break;
            STEP if (isInCurrentMap(name, parts)) {
                STEP forms::runtime().Beep();
                STEP forms::runtime().MsgBox(
                    "This file already exists in the current map.  Choose another name",
                    forms::kCriticalIcon | forms::kOkOnly, "Error");
                continue;
            }
            // A file that holds other layers only takes the new one beside them.
            STEP if (!store.HoldsOutput(name)) break;
            STEP const int answer = forms::runtime().MsgBox(
                store.ReplaceQuestion(), forms::kExclamationIcon | forms::kYesNo, "Warning!");
            if (answer == forms::kAnswerYes) {
                STEP store.Replace(name, parts, *fso);
                break;
            }
        }
        STEP txtBox.SetText(cdlgBox.FileName());
    });
}
