#pragma once
#include <string>

#include "host/workspace.h"

namespace host {

// The workspace of a dataset read from a source: it only tells where it is.
class PathWorkspace final : public IWorkspace {
public:
    explicit PathWorkspace(std::string path) : path_(std::move(path)) {}
    std::string PathName() const override { return path_; }

private:
    std::string path_;
};

}  // namespace host
