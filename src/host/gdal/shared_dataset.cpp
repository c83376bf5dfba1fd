#include "host/gdal/shared_dataset.h"

#include <cpl_error.h>

#include "host/connection_text.h"
#include "host/gdal/gdal_error.h"
#include "host/shapefile/staged_shapefile.h"

namespace host::gdal {

SharedDataset::SharedDataset(GDALDatasetUniquePtr dataset, std::shared_ptr<StagedShapefile> staged)
    : dataset_(std::move(dataset)), staged_(std::move(staged)) {}

SharedDataset::~SharedDataset() {
    // GDAL 3.6 cannot report a failed close; writers sync and check their files before this
    // point, and a staged shapefile is checked again from outside once closed. Closing happens
    // here, inside the scope, rather than after the body.
    GdalMessages messages;
    dataset_->FlushCache();
    dataset_.reset();
    if (!staged_) return;
    try {
        std::vector<std::string> said;
        for (const GdalMessage& m : messages.messages()) said.push_back(m.text);
        staged_->closed(said);
    } catch (...) {
        // Out of memory while telling: the files stay where they are.
    }
}

std::string SharedDataset::path() const {
    return staged_ ? staged_->chosenPath() : dataset_->GetDescription();
}

std::string SharedDataset::driverName() const {
    GDALDriver* driver = dataset_->GetDriver();
    return driver ? driver->GetDescription() : "";
}

std::string SharedDataset::context(const OGRLayer* layer) const {
    // Error reports reach windows as well as streams: a connection string's password stays out.
    std::string text = "driver " + driverName() + ", dataset " + withoutPassword(path());
    if (layer) text += ", layer " + std::string(const_cast<OGRLayer*>(layer)->GetName());
    return text;
}

bool SharedDataset::claim(OGRLayer& layer, std::uint64_t reader, const std::string& where) {
    std::uint64_t& owner = owners_[&layer];
    if (owner == reader) return false;
    requireNoNul(where, "filter");
    owner = 0;  // unknown state until the filter is in place
    GdalMessages messages;
    CPLErrorReset();
    if (layer.SetAttributeFilter(where.empty() ? nullptr : where.c_str()) != OGRERR_NONE) {
        raiseGdal("Filter \"" + where + "\" not understood (" + context(&layer) + ")", messages);
    }
    layer.ResetReading();
    owner = reader;
    return true;
}

std::uint64_t SharedDataset::newReader() {
    static std::uint64_t next = 0;
    return ++next;
}

}  // namespace host::gdal
