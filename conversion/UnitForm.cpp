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

}  // namespace

std::unique_ptr<DataEncoder> RawBytesEncoder() { return std::make_unique<RawBytes>(); }

namespace {

// A file of text, the one source's bytes, and text.
std::vector<UnitFile> OneFile(std::string name, std::string head, std::unique_ptr<DataEncoder> data, std::string tail) {
    std::vector<UnitFile> files(1);
    files[0].name = std::move(name);
    files[0].pieces.resize(2);
    files[0].pieces[0].text = std::move(head);
    files[0].pieces[0].entry = 0;
    files[0].pieces[0].encoder = std::move(data);
    files[0].pieces[1].text = std::move(tail);
    return files;
}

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
    std::vector<UnitFile> Files(const UnitPlan& plan) const override {
        const std::int64_t size = plan.entries.front().size;
        std::string head = UnitHeader(plan.unitName, plan.sourceName, size);
        // Before the unit's first word, after the line that names the source.
        if (plan.align > 0) head.insert(head.find("unit "), AlignmentDirective(plan.align));
        return OneFile(plan.unitName + ".pas", std::move(head), std::make_unique<ArrayLines>(size),
                       std::string(kUnitFooter));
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
        return OwnFailure(
            "The resource form cannot promise an alignment: a program's resources are 8-aligned on "
            "Linux and 4-aligned on Windows");
    }
    std::vector<UnitFile> Files(const UnitPlan& plan) const override {
        const std::int64_t size = plan.entries.front().size;
        std::vector<UnitFile> files = OneFile(
            plan.unitName + ".res", ResourceFileHeader(plan.unitName, static_cast<std::uint32_t>(size)),
            std::make_unique<RawBytes>(), std::string(ResourceDataPadding(static_cast<std::uint64_t>(size)), '\0'));
        files.emplace_back();
        files[1].name = plan.unitName + ".pas";
        files[1].pieces.emplace_back();
        files[1].pieces[0].text = ResourceUnitText(plan.unitName, plan.sourceName, size);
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
    std::vector<UnitFile> Files(const UnitPlan& plan) const override {
        const std::int64_t size = plan.entries.front().size;
        std::string head = StringUnitHeader(plan.unitName, plan.sourceName, size);
        if (plan.align > 16) {
            const std::string mode = "{$MODE OBJFPC}";
            head.insert(head.find(mode) + mode.size(), "{$CODEALIGN CONSTMIN=64}");
        }
        return OneFile(plan.unitName + ".pas", std::move(head), std::make_unique<StringLiterals>(size),
                       StringUnitFooter(plan.unitName, size));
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
