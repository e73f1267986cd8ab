// An independent, slow rendering of the unit format, used as the oracle.
#pragma once

#include <cstdio>
#include <string>

namespace quorvex::test {

// Renders each byte as $XX in upper-case hex, sixteen to a line, with a comma after every item but
// the last; 17 bytes give one full line of 16 items and a second line holding one.
inline std::string ExpectedUnit(const std::string& unit, const std::string& path, const std::string& bytes) {
    std::string s = "{ " + path + " }\r\n\r\nunit " + unit + ";\r\n\r\ninterface\r\n\r\nconst\r\n";
    s += "  Size_" + unit + " = " + std::to_string(bytes.size()) + ";\r\n";
    s += "  Data_" + unit + " : array[1..Size_" + unit + "] of Byte = (\r\n";
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        s += "  ";
        for (std::size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
            char item[8];
            std::snprintf(item, sizeof item, "$%02X,", static_cast<unsigned char>(bytes[j]));
            s += item;
        }
        // Only the final row drops its trailing comma: with 32 bytes, i = 16 gives 32 >= 32.
        if (i + 16 >= bytes.size()) s.pop_back();
        s += "\r\n";
    }
    s += "  );\r\n\r\nimplementation\r\n\r\nend.\r\n";
    return s;
}

}  // namespace quorvex::test
