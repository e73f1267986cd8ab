#include "conversion/ResourceUnitFormat.h"

#include "conversion/PascalUnitFormat.h"

namespace quorvex {
namespace {

constexpr std::uint32_t kRawData = 10;                  // the resource type of raw data
constexpr std::uint16_t kMoveableDiscardable = 0x1010;  // the memory flags resource compilers give raw data
constexpr std::uint16_t kUsEnglish = 0x0409;            // the language resource compilers give by default

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One entry's header: sizes, type and name, then the fixed fields.
void PutEntryHeader(std::string& out, std::uint32_t dataSize, std::uint32_t type, std::string_view name,
                    std::uint16_t flags, std::uint16_t language) {
    std::string idents;
    Put16(idents, 0xFFFF);  // the type is a number
    Put16(idents, static_cast<std::uint16_t>(type));
    if (name.empty()) {
        Put16(idents, 0xFFFF);  // the empty entry's name is the number 0
        Put16(idents, 0);
    } else {
        for (char c : name) Put16(idents, static_cast<unsigned char>(c));  // ASCII as UTF-16
        Put16(idents, 0);
    }
    while (idents.size() % 4 != 0) idents += '\0';
    Put32(out, dataSize);
    Put32(out, static_cast<std::uint32_t>(8 + idents.size() + 16));
    out += idents;
    Put32(out, 0);  // data version
    Put16(out, flags);
    Put16(out, language);
    Put32(out, 0);  // version
    Put32(out, 0);  // characteristics
}

}  // namespace

std::string ResourceName(std::string_view unitName) {
    std::string name(unitName);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string ResourceFileStart() {
    std::string out;
    PutEntryHeader(out, 0, 0, {}, 0, 0);
    return out;
}

std::string ResourceEntryHeader(std::string_view name, std::uint32_t dataSize) {
    std::string out;
    PutEntryHeader(out, dataSize, kRawData, name, kMoveableDiscardable, kUsEnglish);
    return out;
}

std::string ResourceFileHeader(std::string_view unitName, std::uint32_t dataSize) {
    return ResourceFileStart() + ResourceEntryHeader(ResourceName(unitName), dataSize);
}

std::size_t ResourceDataPadding(std::uint64_t dataSize) { return static_cast<std::size_t>((4 - dataSize % 4) % 4); }

std::string ResourceUnitText(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize) {
    const std::string u(unitName);
    const std::string name = ResourceName(u);
    const std::string size = std::to_string(declaredSize);
    const std::string error = std::to_string(kResourceSizeRunError);
    std::string t;
    t += "{ " + PathForComment(sourcePath) + " }\r\n\r\n";
    // Free Pascal's Turbo Pascal and Mac modes have no initialization sections.
    t += "{$IFDEF FPC}\r\n  {$MODE OBJFPC}\r\n{$ENDIF}\r\n\r\n";
    t += "unit " + u + ";\r\n\r\ninterface\r\n\r\nconst\r\n";
    t += "  Size_" + u + " = " + size + ";\r\n\r\ntype\r\n";
    // A range 1..0 is refused by the compiler: an empty source gets one
    // element that nothing reads, since every loop stops at Size_NAME.
    t += "  TData_" + u + " = array[1.." + (declaredSize > 0 ? "Size_" + u : std::string("1")) + "] of Byte;\r\n\r\n";
    t += "var\r\n";
    t += "  { Byte i of the source (1 to Size_" + u + ") is Data_" + u + "^[i], read in place from the resource " +
         name + " of " + u + ".res. }\r\n";
    t += "  Data_" + u + ": ^TData_" + u + ";\r\n\r\n";
    t += "implementation\r\n\r\n{$R " + u + ".res}\r\n\r\n";
    // Qualified, so that a unit named like one of these functions still
    // compiles. The module is System.HINSTANCE in Free Pascal and
    // SysInit.HInstance in Delphi, hence the procedure that takes it.
    const std::string find = "System.FindResource(Module, '" + name + "', System.PChar(10))";
    t += "{ A resource " + name + " whose size is not Size_" + u + " (" + u +
         ".res not written with this unit) stops the program with run-time error " + error + ". }\r\n";
    t += "procedure Find_" + u + "(Module: System.NativeUInt);\r\nbegin\r\n";
    t += "  if System.SizeofResource(Module, " + find + ") <> Size_" + u + " then\r\n";
    t += "    System.RunError(" + error + ");\r\n";
    t += "  Data_" + u + " := System.LockResource(System.LoadResource(Module, " + find + "));\r\n";
    t += "end;\r\n\r\n";
    t += "initialization\r\n";
    t += "{$IFDEF FPC}\r\n  Find_" + u + "(System.HINSTANCE);\r\n{$ELSE}\r\n  Find_" + u +
         "(SysInit.HInstance);\r\n{$ENDIF}\r\n";
    t += "end.\r\n";
    return t;
}

}  // namespace quorvex
