#include <filesystem>
#include <string>

#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/file_system.h"
#include "host/fields.h"

using host::Ref;

namespace {

constexpr std::int16_t kTab = 9;

// The path without the extension of its last component.
std::string withoutExtension(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() / p.stem()).string();
}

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

// Whether a data source of the map (a feature layer at any depth, or a standalone table) lives in
// the file at `path`, so that deleting it would destroy data the map shows.
bool frmQuorvane::isInCurrentMap(const std::string& path) {
    const std::string chosen = host::upperCase(path);
    const std::string chosenCut = host::upperCase(path.size() >= 4 ? path.substr(0, path.size() - 4)
                                                                   : std::string());
    const std::string chosenStem = host::upperCase(withoutExtension(path));
    auto matches = [&](const Ref<host::IDataset>& pDataset) {
        if (!pDataset) return false;
        const std::string workspace = pDataset->Workspace()->PathName();
        const std::string p = host::upperCase(workspace + "/" + pDataset->Name());
        return chosenCut == p || chosenStem == p || chosen == host::upperCase(workspace);
    };

    Ref<host::IEnumLayer> pEnumLayer = pMap->Layers(nullptr, true);
    pEnumLayer->Reset();
    for (Ref<host::ILayer> pLayer = pEnumLayer->Next(); pLayer; pLayer = pEnumLayer->Next()) {
        if (!pLayer.Is<host::IFeatureLayer>() || !pLayer->Valid()) continue;
        if (matches(pLayer.As<host::IFeatureLayer>()->FeatureClass().As<host::IDataset>()))
            return true;
    }
    Ref<host::IStandaloneTableCollection> pTables = pMap.As<host::IStandaloneTableCollection>();
    for (std::int32_t i = 0; i < pTables->StandaloneTableCount(); ++i) {
        Ref<host::IStandaloneTable> pStTable = pTables->StandaloneTable(i);
        if (pStTable->Valid() && matches(pStTable->Table().As<host::IDataset>())) return true;
    }
    return false;
}

void frmQuorvane::GetShapeName(forms::TextBox& txtBox, forms::FileDialog& cdlgBox) {
    errors::Procedure here("GetShapeName ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFileSystemObject> fso = host::CreateFileSystemObject();
        for (;;) {
            STEP cdlgBox.ShowSave();
            const std::string name = cdlgBox.FileName();
            STEP if (!fso->FileExists(name)) break;
            STEP if (isInCurrentMap(name)) {
                STEP forms::runtime().Beep();
                STEP forms::runtime().MsgBox(
                    "This file already exists in the current map.  Choose another name",
                    forms::vbCritical | forms::vbOKOnly, "Error");
                continue;
            }
            STEP const int answer = forms::runtime().MsgBox(
                "A file with this name already exists.  Delete it first?",
                forms::vbExclamation | forms::vbYesNo, "Warning!");
            if (answer == forms::vbYes) {
                // Only the chosen file and its companions: same folder, same base name taken
                // literally, any extension.
                const std::filesystem::path chosen(name);
                STEP fso->DeleteFilesWithBaseName(chosen.parent_path().string(),
                                                  chosen.stem().string());
                break;
            }
        }
        STEP txtBox.SetText(cdlgBox.FileName());
    });
}
