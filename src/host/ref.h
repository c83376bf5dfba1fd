#pragma once
#include <memory>
#include <string>
#include <typeinfo>

#include "host/host_error.h"

namespace host {

// A reference to a host object: a shared pointer that raises "object not set" (91) instead of
// crashing when it holds nothing. As<U>() views the object through another of its interfaces
// (13 when it has none), Is<U>() tests for one.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(std::shared_ptr<T> p) : p_(std::move(p)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : p_(other.shared()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(std::shared_ptr<U> p) : p_(std::move(p)) {}

    T* operator->() const {
        if (!p_) raiseObjectNotSet(typeName(typeid(T).name()));
        return p_.get();
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return p_ != nullptr; }
    bool isNothing() const { return p_ == nullptr; }
    const std::shared_ptr<T>& shared() const { return p_; }

    template <class U>
    bool Is() const {
        return std::dynamic_pointer_cast<U>(p_) != nullptr;
    }
    template <class U>
    Ref<U> As() const {
        if (!p_) return nullptr;
        auto u = std::dynamic_pointer_cast<U>(p_);
        if (!u) raiseTypeMismatch("not a " + typeName(typeid(U).name()));
        return Ref<U>(std::move(u));
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    std::shared_ptr<T> p_;
};

}  // namespace host
