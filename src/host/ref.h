#pragma once
#include <memory>
#include <string>
#include <typeinfo>

#include "host/host_error.h"

namespace host {

// Why a reference holds nothing: it rides along as the deleter of the null pointer the reference
// owns, so that every copy and view of that nothing still tells it.
struct NothingBecause {
    std::string why;
    void operator()(const void*) const {}
};

// A reference to a host object: a shared pointer that raises "object not set" (91) instead of
// crashing when it holds nothing. As<U>() views the object through another of its interfaces
// (13 when it has none), Is<U>() tests for one.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Nothing that, when used, fails with `why` (a line a user can act on) added to the 91.
    static Ref nothingBecause(std::string why) {
        return Ref(std::shared_ptr<T>(nullptr, NothingBecause{std::move(why)}));
    }
    Ref(std::shared_ptr<T> p) : p_(std::move(p)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : p_(other.shared()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(std::shared_ptr<U> p) : p_(std::move(p)) {}

    T* operator->() const {
        if (!p_) raiseObjectNotSet(typeName(typeid(T).name()), whyNothing());
        return p_.get();
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return p_ != nullptr; }
    bool isNothing() const { return p_ == nullptr; }
    const std::shared_ptr<T>& shared() const { return p_; }
    // What nothingBecause was told; empty for any other reference.
    std::string whyNothing() const {
        const auto* because = std::get_deleter<NothingBecause>(p_);
        return because ? because->why : std::string();
    }

    template <class U>
    bool Is() const {
        return std::dynamic_pointer_cast<U>(p_) != nullptr;
    }
    template <class U>
    Ref<U> As() const {
        if (!p_) return Ref<U>(std::shared_ptr<U>(p_, nullptr));  // the same nothing
        auto u = std::dynamic_pointer_cast<U>(p_);
        if (!u) raiseTypeMismatch("not a " + typeName(typeid(U).name()));
        return Ref<U>(std::move(u));
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    std::shared_ptr<T> p_;
};

}  // namespace host
