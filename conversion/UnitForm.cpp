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

class ArrayForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override { return {unitName + ".pas"}; }
    Outcome Refuse(std::int64_t) const override { return {}; }
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName,
                                std::int64_t size) const override {
        std::vector<UnitFile> files(1);
        files[0].name = unitName + ".pas";
        files[0].head = UnitHeader(unitName, sourceName, size);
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
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName,
                                std::int64_t size) const override {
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
    std::vector<UnitFile> Files(const std::string& unitName, const std::string& sourceName,
                                std::int64_t size) const override {
        std::vector<UnitFile> files(1);
        files[0].name = unitName + ".pas";
        files[0].head = StringUnitHeader(unitName, sourceName, size);
        files[0].data = std::make_unique<StringLiterals>(size);
        files[0].tail = StringUnitFooter(unitName, size);
        return files;
    }
};

}  // namespace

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
