// The forms a unit can take, each laid out as the files it writes and what
// goes into each of them. The run writes whatever a form lays out, so a new
// form is a new layout here, not a new branch through the run.
#pragma once

#include "conversion/Failure.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvex {

enum class OutputForm {
    Array,     // NAME.pas holding the bytes as a typed constant array
    Resource,  // NAME.res holding the bytes, and a small NAME.pas that links it
    String,    // NAME.pas holding the bytes as one long string constant, read only
};

// Turns the source's bytes into what a file holds, piece by piece, in order,
// on the writer's thread.
class DataEncoder {
public:
    virtual ~DataEncoder() = default;
    // The bytes go into the file as they are: Encode is never called.
    virtual bool raw() const { return false; }
    // The length of the encoding of a whole source of `size` bytes, or where
    // it depends on the bytes, the least it can be.
    virtual std::int64_t EncodedLength(std::int64_t size) const = 0;
    // The room Encode needs for `count` bytes.
    virtual std::size_t MaxEncodedLength(std::size_t count) const = 0;
    // Encodes the next `count` bytes into `out`; returns the length written.
    virtual std::size_t Encode(const unsigned char* bytes, std::size_t count, char* out) = 0;
};

// The source's bytes as they are (a resource's data), with no encoding.
std::unique_ptr<DataEncoder> RawBytesEncoder();

// One file the unit holds: a bundle holds many, the other forms one.
struct UnitEntry {
    std::string name;             // the entry's name in a bundle
    std::int64_t size = 0;        // its bytes
    std::int64_t storedSize = 0;  // as the unit stores them: `size`, or the deflated size when compressed
    bool compressed = false;      // stored deflated (zlib format), inflated by the unit on first use
};

// What a unit is made of, all known before any of its data is read.
struct UnitPlan {
    std::string unitName;
    std::string sourceName;  // what the unit's first line names
    int align = 0;           // Data_NAME at a multiple of this many bytes; 0: as the compiler places it
    std::vector<UnitEntry> entries;
};

// A piece of one of a unit's files: text, and after it, where `entry` is set,
// that entry's stored bytes through the encoder.
struct FilePiece {
    std::string text;
    int entry = -1;
    std::unique_ptr<DataEncoder> encoder;
};

// One file of a unit and its content, piece by piece.
struct UnitFile {
    std::string name;  // in the target folder
    std::vector<FilePiece> pieces;
};

class UnitForm {
public:
    virtual ~UnitForm() = default;
    // The names of the unit's files, known before the source is opened, the
    // file that holds the data first: it is put in place first, so that a
    // unit never stands without the data it names.
    virtual std::vector<std::string> FileNames(const std::string& unitName) const = 0;
    // The failure of a source this form cannot hold (concerning no path yet).
    virtual Outcome Refuse(std::int64_t size) const = 0;
    // Why this form cannot promise that Data_NAME lies at a multiple of
    // `align` bytes (16, 32 or 64); nothing when it can.
    virtual Outcome RefuseAlignment(int align) const = 0;
    // The files, in the order of FileNames.
    virtual std::vector<UnitFile> Files(const UnitPlan& plan) const = 0;
};

const UnitForm& FormOf(OutputForm form);

// The alignments a unit's data can be asked for.
bool IsAlignment(int align);

}  // namespace quorvex
