#pragma once

namespace host {

// While it lives, the calls this thread makes into the host may share what each call would set
// up for itself: the GDAL host keeps one handler for GDAL's messages in place instead of one per
// call, while each call still hears the messages it causes. A run holds one around its record
// loop. Nothing happens when no host said how (SetCallBatchHooks). Batches nest.
class CallBatch {
public:
    CallBatch();
    ~CallBatch();
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;

private:
    void* state_ = nullptr;
    void (*end_)(void*) noexcept = nullptr;  // the hook that began it ends it
};

// What a host does when a batch begins and ends; `end` gets what `begin` returned.
struct CallBatchHooks {
    void* (*begin)() = nullptr;
    void (*end)(void* state) noexcept = nullptr;
};
void SetCallBatchHooks(CallBatchHooks hooks);

}  // namespace host
