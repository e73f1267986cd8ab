// Functions of a library opened when first needed (dlopen) rather than linked:
// a library linked in is loaded before main at every start, used or not.
#pragma once

#include <dlfcn.h>

namespace quorvex {

// Sets `function` to the symbol `name` of `library`, or to null where the
// library lacks it.
template <class F>
void FindSymbol(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
}

}  // namespace quorvex
