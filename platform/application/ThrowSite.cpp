// Every C++ throw goes through the runtime's __cxa_throw. This file puts a
// function of that name in front of the runtime's own: it notes the thrown
// object and the address its caller (the throw statement) returns to, then
// hands over to the real one found with dlsym(RTLD_NEXT). The exception
// handler later finds the site again from the exception's object.
#include "platform/application/ThrowSite.h"

#include <array>
#include <cstring>
#include <typeinfo>

#include <dlfcn.h>

namespace {

struct Thrown {
    void* object = nullptr;
    const void* site = nullptr;
};

// The last throws of this thread; an exception is looked up soon after its throw.
thread_local std::array<Thrown, 32> tRecent;
thread_local unsigned tNext = 0;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    tRecent[tNext++ % tRecent.size()] = Thrown{object, __builtin_return_address(0)};
    static const auto real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    real(object, type, destructor);
    __builtin_unreachable();
}

namespace quorvex {

const void* ThrowSiteOf(const std::exception_ptr& error) {
    // The runtime's exception_ptr is a single pointer to the thrown object.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    if (!error) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&error), sizeof object);
    for (const Thrown& t : tRecent)
        if (t.object == object) return t.site;
    return nullptr;
}

}  // namespace quorvex
