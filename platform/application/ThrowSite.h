// Where an exception was thrown: the code address of its throw statement.
#pragma once

#include <exception>

namespace quorvex {

// The throw site of the exception held by `error`, or nullptr when it is not
// known (an exception thrown long ago, or by code outside this process's
// throw path).
const void* ThrowSiteOf(const std::exception_ptr& error);

}  // namespace quorvex
