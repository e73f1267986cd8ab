// A bundle's unit: many files in one unit, a table of them sorted by name,
// and a lookup by name. The bytes of each file are a string constant (or,
// in the resource form, one entry each of a single NAME.res); a file stored
// deflated is inflated on its first use and kept. Pure formatting.
#pragma once

#include "conversion/UnitForm.h"

namespace quorvex {

// The run-time error with which a bundle stops its program when a deflated
// file does not inflate to its size (a damaged unit); Free Pascal and Delphi
// use no such number of their own.
inline constexpr int kInflateRunError = 241;

// The forms of a bundle: the string form (OutputForm::String) and the
// resource form (OutputForm::Resource).
const UnitForm& BundleFormOf(OutputForm form);

// The name of a bundle's resource for the file at `index`: the unit name in
// upper case and the index, so that no two can collide whatever the files' names.
std::string BundleResourceName(std::string_view unitName, std::size_t index);

}  // namespace quorvex
