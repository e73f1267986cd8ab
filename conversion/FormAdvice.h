// Which form a large source should take. A Pascal compiler needs about a
// hundred bytes of memory per byte of a constant array, about seven per byte
// of a string constant, and little more than the data for a resource
// (Free Pascal 3.2.2, random data: 64 MiB took 6.2 GB as an array, 440 MB as
// a string unit and 72 MB as a resource). Above the threshold the array form
// is advised against and the other two are offered, the one that suits the
// size first.
#pragma once

#include "conversion/UnitForm.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Above this size the array form needs more compiler memory than a usual
// machine has to spare (about 1.6 GB at 16 MiB), and the other forms are offered.
inline constexpr std::int64_t kLargeSourceThreshold = 16LL << 20;
// Above this size the string form too needs gigabytes (1.7 GB at 256 MiB):
// the resource form is offered first.
inline constexpr std::int64_t kLargeStringThreshold = 64LL << 20;

// Whether a source of this size should rather not be an array.
bool AdviseAgainstArray(std::int64_t sourceSize);

// The forms offered for a source of this size, the better first: the string
// form (one file) while its compiler memory stays moderate, else the resource form.
std::vector<OutputForm> AdvisedForms(std::int64_t sourceSize);

// About how many bytes of memory Free Pascal needs to compile a unit of this
// form holding `sourceSize` bytes.
std::int64_t CompilerMemory(OutputForm form, std::int64_t sourceSize);

// The window's question: "The source is 40 MB. As an array, compiling it
// needs about 4.0 GB of memory. Write it as a string unit (one .pas, about
// 280 MB to compile) or as a resource (NAME.res beside a small unit, about
// 60 MB)?", the advised forms in their order.
std::string LargeSourceQuestion(std::int64_t sourceSize, std::string_view unitName);

// A short name of the form for a button ("String unit", "Resource", "Array").
std::string FormButtonText(OutputForm form);

}  // namespace quorvex
