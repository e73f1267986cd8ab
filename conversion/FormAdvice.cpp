/*
 * Estimates the memory Free Pascal needs to compile each output form as a fixed base plus a rate
 * per data byte, and turns those estimates into the question and button labels that steer a large
 * source away from the array form. AdviseAgainstArray and AdvisedForms compare the size with the
 * header's thresholds. LargeSourceQuestion prints the array estimate, then each advised form's
 * estimate in AdvisedForms' order, all formatted by Amount.
 */
#include "conversion/FormAdvice.h"

#include <cstdio>

namespace quorvex {
namespace {

// Measured with Free Pascal 3.2.2 on random data at 16, 64 and 256 MiB (the
// array form at 16 and 64): bytes of compiler memory per data byte, and the
// compiler's own share.
constexpr double kArrayBytesPerByte = 100;
constexpr double kStringBytesPerByte = 7;
constexpr double kResourceBytesPerByte = 1.1;
// Added once whatever the size, so even an empty source is estimated at 12 MB.
constexpr double kCompilerBase = 12e6;

// "280 MB" or "4.0 GB", in decimal units as the question gives the source's size.
std::string Amount(double bytes) {
    char text[32];
    // For example, 292e6 bytes gives "292 MB" and 4.0e9 gives "4.0 GB".
    if (bytes < 1e9)
        std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

}  // namespace

bool AdviseAgainstArray(std::int64_t sourceSize) { return sourceSize > kLargeSourceThreshold; }

std::vector<OutputForm> AdvisedForms(std::int64_t sourceSize) {
    // The comparison is strict, so a source of exactly 64 MiB still gets the string form first.
    if (sourceSize > kLargeStringThreshold) return {OutputForm::Resource, OutputForm::String};
    return {OutputForm::String, OutputForm::Resource};
}

std::int64_t CompilerMemory(OutputForm form, std::int64_t sourceSize) {
    const double perByte = form == OutputForm::Array    ? kArrayBytesPerByte
                           : form == OutputForm::String ? kStringBytesPerByte
                                                        : kResourceBytesPerByte;
    // For the string form at 40e6 bytes: 12e6 + 7 × 40e6 = 292e6.
    return static_cast<std::int64_t>(kCompilerBase + perByte * static_cast<double>(sourceSize));
}

std::string LargeSourceQuestion(std::int64_t sourceSize, std::string_view unitName) {
    // Rounds to the nearest megabyte with halves going up, so 40,500,000 bytes gives 41.
    const long long megabytes = (sourceSize + 500000) / 1000000;
    std::string text = "The source is " + std::to_string(megabytes) + " MB. As an array, compiling it needs about " +
                       Amount(static_cast<double>(CompilerMemory(OutputForm::Array, sourceSize))) +
                       " of memory. Write it as ";
    const std::vector<OutputForm> forms = AdvisedForms(sourceSize);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const std::string cost = Amount(static_cast<double>(CompilerMemory(forms[i], sourceSize)));
        if (i > 0) text += " or as ";
        text += forms[i] == OutputForm::String
                    ? "a string unit (one .pas, about " + cost + " to compile)"
                    : "a resource (" + std::string(unitName) + ".res beside a small unit, about " + cost + ")";
    }
    return text + "?";
}

std::string FormButtonText(OutputForm form) {
    switch (form) {
        case OutputForm::String: return "String unit";
        case OutputForm::Resource: return "Resource";
        case OutputForm::Array: return "Array";
    }
    // Reached only for a value outside the three enumerators, which gets an empty label.
    return {};
}

}  // namespace quorvex
