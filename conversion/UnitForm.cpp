#include "conversion/UnitForm.h"

#include "conversion/PascalUnitFormat.h"
#include "conversion/ResourceUnitFormat.h"
#include "conversion/StringUnitFormat.h"

namespace quorvex {
namespace {

// The bytes as data lines of a constant array; the line after which the byte
// counter reaches the declared size loses its trailing comma.
class ArrayLines final : public DataEncoder {
public:
    explicit ArrayLines(std::int64_t declaredSize) : declaredSize_(declaredSize) {}
    std::int64_t EncodedLength(std::int64_t size) const override { return DataLinesLength(size); }
    std::size_t MaxEncodedLength(std::size_t count) const override {
        return (count + kBytesPerLine - 1) / kBytesPerLine * kMaxDataLineLength;
    }
    std::size_t Encode(const unsigned char* bytes, std::size_t count, char* out) override {
        const std::size_t length = FormatDataLines(bytes, count, counted_, declaredSize_, out);
        counted_ += static_cast<std::int64_t>(count);
        return length;
    }

private:
    std::int64_t declaredSize_;
    std::int64_t counted_ = 0;
};

class RawBytes final : public DataEncoder {
public:
    bool raw() const override { return true; }
    std::int64_t EncodedLength(std::int64_t size) const override { return size; }
    std::size_t MaxEncodedLength(std::size_t count) const override { return count; }
    std::size_t Encode(const unsigned char*, std::size_t, char*) override { return 0; }
};

// Free Pascal's directive that aligns the typed constants after it; Delphi has none.
std::string AlignmentDirective(int constMin) {
    return "{$IFDEF FPC}\r\n  {$CODEALIGN CONSTMIN=" + std::to_string(constMin) + "}\r\n{$ENDIF}\r\n\r\n";
}

class ArrayForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override { return {unitName + ".pas"}; }
    Outcome Refuse(std::int64_t) const override { return {}; }
    // Free Pascal aligns a typed constant array to what it is asked.
    Outcome RefuseAlignment(int) const override { return {}; }
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName, std::int64_t size,
                                int align) const override {
        std::vector<UnitFile> files(1);
        files[0].name = unitName + ".pas";
        files[0].head = UnitHeader(unitName, sourceName, size);
        // Before the unit's first word, after the line that names the source.
        if (align > 0) files[0].head.insert(files[0].head.find("unit "), AlignmentDirective(align));
        files[0].data = std::make_unique<ArrayLines>(size);
        files[0].tail = std::string(kUnitFooter);
        return files;
    }
};

class ResourceForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override {
        return {unitName + ".res", unitName + ".pas"};
    }
    Outcome Refuse(std::int64_t size) const override {
        if (size <= kMaxResourceDataSize) return {};
        return OwnFailure("Is too large for a resource file, which holds at most " +
                          std::to_string(kMaxResourceDataSize) + " bytes");
    }
    // The linker places resources: 8-aligned in a Linux program, 4-aligned in
    // a Windows one, and no setting asks for more.
    Outcome RefuseAlignment(int) const override {
        return OwnFailure("The resource form cannot promise an alignment: a program's resources are 8-aligned on "
                          "Linux and 4-aligned on Windows");
    }
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName, std::int64_t size,
                                int) const override {
        std::vector<UnitFile> files(2);
        files[0].name = unitName + ".res";
        files[0].head = ResourceFileHeader(unitName, static_cast<std::uint32_t>(size));
        files[0].data = std::make_unique<RawBytes>();
        files[0].tail = std::string(ResourceDataPadding(static_cast<std::uint64_t>(size)), '\0');
        files[1].name = unitName + ".pas";
        files[1].head = ResourceUnitText(unitName, sourceName, size);
        return files;
    }
};

class StringForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override { return {unitName + ".pas"}; }
    Outcome Refuse(std::int64_t size) const override {
        if (size <= kMaxStringUnitDataSize) return {};
        return OwnFailure("Is too large for a string unit, which holds at most " +
                          std::to_string(kMaxStringUnitDataSize) + " bytes");
    }
    Outcome RefuseAlignment(int) const override { return {}; }
    // Free Pascal places a string constant's text 16-aligned, asked for 32 it
    // leaves it so, and asked for 64 it aligns it to 64, which serves 32 too
    // (asked for more, it drops to 8). The tests prove each at run time.
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName, std::int64_t size,
                                int align) const override {
        std::vector<UnitFile> files(1);
        files[0].name = unitName + ".pas";
        files[0].head = StringUnitHeader(unitName, sourceName, size);
        if (align > 16) {
            const std::string mode = "{$MODE OBJFPC}";
            files[0].head.insert(files[0].head.find(mode) + mode.size(), "{$CODEALIGN CONSTMIN=64}");
        }
        files[0].data = std::make_unique<StringLiterals>(size);
        files[0].tail = StringUnitFooter(unitName, size);
        return files;
    }
};

}  // namespace

bool IsAlignment(int align) { return align == 16 || align == 32 || align == 64; }

const UnitForm& FormOf(OutputForm form) {
    static const ArrayForm array;
    static const ResourceForm resource;
    static const StringForm string;
    switch (form) {
        case OutputForm::Resource: return resource;
        case OutputForm::String: return string;
        default: return array;
    }
}

}  // namespace quorvex
