#include <filesystem>
#include <string>

#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/fields.h"
#include "host/file_system.h"

using host::Ref;

namespace {

constexpr std::int16_t kTab = 9;

namespace fs = std::filesystem;

// Whether `name` is `base` followed by "." and more.
bool extends(const std::string& name, const std::string& base) {
    return name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
           name[base.size()] == '.';
}

// A folder's path as one text, whatever separators it ends in, upper-cased for comparison.
std::string folderKey(const fs::path& folder) {
    fs::path p = folder.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return host::upperCase(p.string());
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

// Whether the chosen file is data the map shows (a feature layer at any depth, or a standalone
// table), or a Yes to the deletion would destroy such data: the deletion takes the files of the
// chosen folder named after the chosen base name, alone or followed by "." and anything. Names
// compare upper-cased, which on a case-sensitive file system only ever refuses more.
bool frmQuorvane::isInCurrentMap(const std::string& path) {
    const fs::path chosen = fs::path(path).lexically_normal();
    const std::string folder = folderKey(chosen.parent_path());
    const std::string base = host::upperCase(chosen.stem().string());
    const std::string chosenCut =
        host::upperCase(path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string());
    auto touches = [&](const Ref<host::IDataset>& pDataset) {
        if (!pDataset) return false;
        const std::string workspace = pDataset->Workspace()->PathName();
        if (workspace.empty()) return false;  // in memory: no files
        const std::string name = host::upperCase(pDataset->Name());
        if (chosenCut == host::upperCase(workspace + "/" + pDataset->Name())) return true;
        std::error_code ec;
        if (fs::is_directory(workspace, ec)) {
            // The dataset's files are its name, alone or with extensions, in the folder.
            return folder == folderKey(workspace) &&
                   (base == name || extends(name, base) || extends(base, name));
        }
        // The workspace is the data file itself (GeoPackage, GeoJSON, ...).
        const fs::path file(workspace);
        const std::string fileName = host::upperCase(file.filename().string());
        return folder == folderKey(file.parent_path()) &&
               (base == fileName || extends(fileName, base));
    };

    Ref<host::IEnumLayer> pEnumLayer = pMap->Layers(nullptr, true);
    pEnumLayer->Reset();
    for (Ref<host::ILayer> pLayer = pEnumLayer->Next(); pLayer; pLayer = pEnumLayer->Next()) {
        if (!pLayer.Is<host::IFeatureLayer>() || !pLayer->Valid()) continue;
        if (touches(pLayer.As<host::IFeatureLayer>()->FeatureClass().As<host::IDataset>()))
            return true;
    }
    Ref<host::IStandaloneTableCollection> pTables = pMap.As<host::IStandaloneTableCollection>();
    for (std::int32_t i = 0; i < pTables->StandaloneTableCount(); ++i) {
        Ref<host::IStandaloneTable> pStTable = pTables->StandaloneTable(i);
        if (pStTable->Valid() && touches(pStTable->Table().As<host::IDataset>())) return true;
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
                    forms::kCriticalIcon | forms::kOkOnly, "Error");
                continue;
            }
            STEP const int answer =
                forms::runtime().MsgBox("A file with this name already exists.  Delete it first?",
                                        forms::kExclamationIcon | forms::kYesNo, "Warning!");
            if (answer == forms::kAnswerYes) {
                // Only the chosen file and its companions: same folder, the base name taken
                // literally, alone or with any extension.
                const fs::path chosen(name);
                STEP fso->DeleteFilesWithBaseName(chosen.parent_path().string(),
                                                  chosen.stem().string());
                break;
            }
        }
        STEP txtBox.SetText(cdlgBox.FileName());
    });
}
