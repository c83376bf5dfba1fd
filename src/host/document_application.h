#pragma once
#include <utility>

#include "host/map.h"
#include "host/ref.h"

namespace host {

// An application that only holds its document, as both hosts' applications are.
class DocumentApplication final : public IApplication {
public:
    explicit DocumentApplication(Ref<IDocument> document) : document_(std::move(document)) {}
    Ref<IDocument> Document() const override { return document_; }

private:
    Ref<IDocument> document_;
};

}  // namespace host
