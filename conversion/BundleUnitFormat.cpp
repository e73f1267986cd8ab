/*
 * Writes a bundle as a Pascal unit: a table Entries_U of records sorted by name, Find_U that
 * binary-searches it, and Bytes_U that returns a file's bytes, inflating a deflated file once and
 * keeping the copy. Head, RowStart, RowEnd and Tail build the unit's text around the places where
 * each file's bytes go. The string form splits that text into pieces, each followed by its entry's
 * bytes written as string literals into the .pas; the resource form puts each file's bytes into
 * one entry of a .res and the .pas names the resources, loading them at initialization.
 * BundleFormOf returns one of the two static forms.
 */
#include "conversion/BundleUnitFormat.h"

#include "conversion/PascalUnitFormat.h"
#include "conversion/ResourceUnitFormat.h"
#include "conversion/StringUnitFormat.h"

namespace quorvex {
namespace {

// Decides whether the unit needs the zlib unit, the Inflated_ array and the inflation code at all.
bool AnyDeflated(const UnitPlan& plan) {
    for (const UnitEntry& e : plan.entries)
        if (e.compressed) return true;
    return false;
}

// Everything up to the table's first row.
std::string Head(const UnitPlan& plan, bool resource) {
    // Every line ends in CR LF; a run asking for LF line ends strips the returns as the text is
    // written.
    const std::string u = plan.unitName;
    std::string t;
    t += "{ " + PathForComment(plan.sourceName) + " }\r\n\r\n";
    // As in a string unit: the unit sets what it needs whatever mode the program uses.
    t += "{$IFDEF FPC}\r\n  {$MODE OBJFPC}\r\n{$ELSE}\r\n  {$HIGHCHARUNICODE OFF}\r\n{$ENDIF}\r\n\r\n";
    t += "unit " + u + ";\r\n\r\ninterface\r\n\r\nconst\r\n";
    t += "  Count_" + u + " = " + std::to_string(plan.entries.size()) + ";\r\n\r\ntype\r\n";
    t += "  { One file of the bundle: its name (NameLength bytes), its size, and how it is stored: Stored bytes, "
         "deflated (zlib) when Deflated. }\r\n";
    t += "  TEntry_" + u +
         " = record\r\n    Name: PAnsiChar;\r\n    NameLength: NativeInt;\r\n    Size: NativeInt;\r\n"
         "    Stored: NativeInt;\r\n    Deflated: Boolean;\r\n";
    // The resource form holds a resource's name where the string form holds the bytes themselves.
    t += resource ? "    Resource: PChar;\r\n" : "    Data: PAnsiChar;\r\n";
    t += "  end;\r\n\r\nconst\r\n";
    t += "  { The files sorted by the bytes of their names; Bytes_" + u + "(i) are the bytes of file i (0 to Count_" +
         u + " - 1). }\r\n";
    t += "  Entries_" + u + ": array[0..Count_" + u + " - 1] of TEntry_" + u + " = (\r\n";
    return t;
}

// A row's fields before its data.
std::string RowStart(const UnitPlan& plan, std::size_t index, bool resource) {
    // NameLength counts the name's bytes, so the lookup never depends on a terminating zero.
    // Example: "a.txt" of 100 bytes kept as they are gives "NameLength: 5; Size: 100; Stored: 100;
    // Deflated: False;".
    const UnitEntry& e = plan.entries[index];
    std::string t = "    (Name:\r\n" + StringExpression(e.name, ";");
    t += "     NameLength: " + std::to_string(e.name.size()) + "; Size: " + std::to_string(e.size) +
         "; Stored: " + std::to_string(e.storedSize) + "; Deflated: " + (e.compressed ? "True" : "False") + ";\r\n";
    if (resource)
        t += "     Resource: '" + BundleResourceName(plan.unitName, index) + "')";
    else
        t += "     Data:\r\n";
    return t;
}

std::string RowEnd(const UnitPlan& plan, std::size_t index, bool resource) {
    std::string t;
    // An entry of no stored bytes gets no literal from its encoder, so '' gives Data a value. With
    // three entries, rows 0 and 1 end in "," and row 2 closes the array.
    if (!resource) t = (plan.entries[index].storedSize == 0 ? "    ''\r\n" : "") + std::string("    )");
    return t + (index + 1 < plan.entries.size() ? ",\r\n" : "\r\n  );\r\n\r\n");
}

// The interface's functions and the whole implementation.
std::string Tail(const UnitPlan& plan, bool resource) {
    // The interface declares only Find_ and Bytes_; Compare_ and the resource loader stay in the
    // implementation.
    const std::string u = plan.unitName;
    const bool deflated = AnyDeflated(plan);
    const std::string entries = "Entries_" + u;
    std::string t;
    t += "{ Finds the file of that name (its bytes, case-sensitive); False when there is none. }\r\n";
    t += "function Find_" + u + "(const Name: AnsiString; var Data: PByte; var Size: NativeInt): Boolean;\r\n";
    t += "{ The bytes of file Index (0 to Count_" + u + " - 1), inflated on first use where deflated. }\r\n";
    t += "function Bytes_" + u + "(Index: NativeInt): PByte;\r\n\r\nimplementation\r\n\r\n";
    if (resource) t += "{$R " + u + ".res}\r\n\r\n";
    if (deflated) t += "{$IFDEF FPC}\r\nuses\r\n  paszlib;\r\n{$ELSE}\r\nuses\r\n  ZLib;\r\n{$ENDIF}\r\n\r\n";
    if (resource || deflated) t += "var\r\n";
    if (resource) t += "  Stored_" + u + ": array[0..Count_" + u + " - 1] of Pointer;\r\n";
    if (deflated) t += "  Inflated_" + u + ": array[0..Count_" + u + " - 1] of Pointer;\r\n";
    if (resource || deflated) t += "\r\n";

    t += "function Bytes_" + u + "(Index: NativeInt): PByte;\r\n";
    if (deflated)
        t += "var\r\n  Buffer, Previous: Pointer;\r\n{$IFDEF FPC}\r\n  Length: Cardinal;\r\n{$ELSE}\r\n"
             "  Length: Integer;\r\n{$ENDIF}\r\n";
    t += "begin\r\n";
    // A file kept as it is needs nothing more: its stored bytes are its bytes.
    t += resource ? "  Result := Stored_" + u + "[Index];\r\n" : "  Result := PByte(" + entries + "[Index].Data);\r\n";
    if (deflated) {
        t += "  if not " + entries + "[Index].Deflated then\r\n    Exit;\r\n";
        // A file already inflated by an earlier call is returned from the cache.
        t += "  Result := Inflated_" + u + "[Index];\r\n  if Result <> nil then\r\n    Exit;\r\n";
        // Two threads may inflate one file at once: the first to publish it wins, the other frees its copy.
        t += "{$IFDEF FPC}\r\n";
        // Free Pascal's uncompress writes into a buffer of the known size and reports in Length
        // how much it wrote; a failure or any other length stops the program with
        // kInflateRunError.
        t += "  GetMem(Buffer, " + entries + "[Index].Size);\r\n";
        t += "  Length := " + entries + "[Index].Size;\r\n";
        t += "  if (paszlib.uncompress(PChar(Buffer), Length, PChar(" +
             (resource ? "Stored_" + u + "[Index]" : entries + "[Index].Data") + "), " + entries +
             "[Index].Stored) <> 0) or (Length <> " + entries + "[Index].Size) then\r\n";
        t += "    System.RunError(" + std::to_string(kInflateRunError) + ");\r\n";
        t += "  Previous := System.InterlockedCompareExchangePointer(Inflated_" + u + "[Index], Buffer, nil);\r\n";
        t += "{$ELSE}\r\n";
        // Delphi's ZDecompress makes Buffer itself, taking Size as the expected output length, and
        // returns the length in Length, checked next.
        t += "  ZLib.ZDecompress(" +
             std::string(resource ? "Stored_" + u + "[Index]" : "Pointer(" + entries + "[Index].Data)") + ", " +
             entries + "[Index].Stored, Buffer, Length, " + entries + "[Index].Size);\r\n";
        t += "  if Length <> " + entries + "[Index].Size then\r\n    System.RunError(" +
             std::to_string(kInflateRunError) + ");\r\n";
        t += "  Previous := AtomicCmpExchange(Inflated_" + u + "[Index], Buffer, nil);\r\n";
        t += "{$ENDIF}\r\n";
        t += "  if Previous <> nil then\r\n  begin\r\n    FreeMem(Buffer);\r\n    Result := Previous;\r\n  end\r\n"
             "  else\r\n    Result := Buffer;\r\n";
    }
    t += "end;\r\n\r\n";

    t += "function Compare_" + u + "(const Name: AnsiString; Index: NativeInt): Integer;\r\n";
    t += "var\r\n  I, Count: NativeInt;\r\n  Entry: PAnsiChar;\r\nbegin\r\n";
    t += "  Entry := " + entries + "[Index].Name;\r\n  Count := " + entries + "[Index].NameLength;\r\n";
    t += "  if Count > System.Length(Name) then\r\n    Count := System.Length(Name);\r\n";
    // Name is an AnsiString indexed from 1 and Entry a PAnsiChar indexed from 0, hence I + 1;
    // bytes compare as unsigned, matching how the table was sorted.
    t += "  for I := 0 to Count - 1 do\r\n    if Byte(Name[I + 1]) <> Byte(Entry[I]) then\r\n    begin\r\n";
    t += "      if Byte(Name[I + 1]) < Byte(Entry[I]) then\r\n        Result := -1\r\n      else\r\n        Result := "
         "1;\r\n"
         "      Exit;\r\n    end;\r\n";
    // When one name is the start of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    t += "  if System.Length(Name) < " + entries + "[Index].NameLength then\r\n    Result := -1\r\n";
    t += "  else if System.Length(Name) > " + entries +
         "[Index].NameLength then\r\n    Result := 1\r\n  else\r\n    Result := 0;\r\n";
    t += "end;\r\n\r\n";

    t += "function Find_" + u + "(const Name: AnsiString; var Data: PByte; var Size: NativeInt): Boolean;\r\n";
    t += "var\r\n  Low, High, Middle, Order: NativeInt;\r\nbegin\r\n";
    t += "  Low := 0;\r\n  High := Count_" + u + " - 1;\r\n  while Low <= High do\r\n  begin\r\n";
    // Low + (High - Low) div 2 cannot overflow as Low + High could; Order < 0 means the name lies
    // before Middle.
    t += "    Middle := Low + (High - Low) div 2;\r\n    Order := Compare_" + u + "(Name, Middle);\r\n";
    t += "    if Order = 0 then\r\n    begin\r\n      Data := Bytes_" + u + "(Middle);\r\n      Size := " + entries +
         "[Middle].Size;\r\n      Result := True;\r\n      Exit;\r\n    end;\r\n";
    t += "    if Order < 0 then\r\n      High := Middle - 1\r\n    else\r\n      Low := Middle + 1;\r\n  end;\r\n";
    t += "  Result := False;\r\nend;\r\n\r\n";

    if (resource) {
        // As in a resource unit: the module is System.HINSTANCE in Free
        // Pascal and SysInit.HInstance in Delphi, and a resource of another
        // size than the table's stops the program.
        t += "procedure Find_" + u + "_Resources(Module: System.NativeUInt);\r\nvar\r\n  I: NativeInt;\r\nbegin\r\n";
        t += "  for I := 0 to Count_" + u + " - 1 do\r\n  begin\r\n";
        // Type 10 is RT_RCDATA; a resource whose size differs from the table's Stored stops the
        // program with kResourceSizeRunError before its bytes are ever used.
        t += "    if System.SizeofResource(Module, System.FindResource(Module, " + entries +
             "[I].Resource, System.PChar(10))) <> " + entries + "[I].Stored then\r\n";
        t += "      System.RunError(" + std::to_string(kResourceSizeRunError) + ");\r\n";
        t += "    Stored_" + u + "[I] := System.LockResource(System.LoadResource(Module, System.FindResource(Module, " +
             entries + "[I].Resource, System.PChar(10))));\r\n";
        t += "  end;\r\nend;\r\n\r\ninitialization\r\n";
        // The initialization section runs before any code of a unit using this one, so Stored_ is
        // filled before the first Find_.
        t += "{$IFDEF FPC}\r\n  Find_" + u + "_Resources(System.HINSTANCE);\r\n{$ELSE}\r\n  Find_" + u +
             "_Resources(SysInit.HInstance);\r\n{$ENDIF}\r\n";
    }
    t += "end.\r\n";
    return t;
}

class BundleStringForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override { return {unitName + ".pas"}; }
    Outcome Refuse(std::int64_t size) const override { return FormOf(OutputForm::String).Refuse(size); }
    // Alignment is always refused, whatever its value.
    Outcome RefuseAlignment(int) const override {
        return OwnFailure("A bundle's files are aligned as the compiler places strings: --align is for one file");
    }
    std::vector<UnitFile> Files(const UnitPlan& plan) const override {
        std::vector<UnitFile> files(1);
        files[0].name = plan.unitName + ".pas";
        std::string text = Head(plan, false);
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            FilePiece piece;
            // A piece's text comes before its entry's bytes, so piece i closes row i - 1 after
            // that row's literals and opens row i; Head goes before the first row.
            piece.text = (i > 0 ? RowEnd(plan, i - 1, false) : std::string()) + RowStart(plan, i, false);
            if (i == 0) piece.text = text + piece.text;
            piece.entry = static_cast<int>(i);
            // The encoder writes the stored bytes, deflated or not, as they are declared in
            // Stored.
            piece.encoder = std::make_unique<StringLiterals>(plan.entries[i].storedSize, "");
            files[0].pieces.push_back(std::move(piece));
        }
        FilePiece last;
        // The last piece carries no bytes: it closes the last row and adds the functions.
        last.text = RowEnd(plan, plan.entries.size() - 1, false) + Tail(plan, false);
        files[0].pieces.push_back(std::move(last));
        return files;
    }
};

class BundleResourceForm final : public UnitForm {
public:
    std::vector<std::string> FileNames(const std::string& unitName) const override {
        return {unitName + ".res", unitName + ".pas"};
    }
    Outcome Refuse(std::int64_t size) const override { return FormOf(OutputForm::Resource).Refuse(size); }
    Outcome RefuseAlignment(int align) const override { return FormOf(OutputForm::Resource).RefuseAlignment(align); }
    std::vector<UnitFile> Files(const UnitPlan& plan) const override {
        std::vector<UnitFile> files(2);
        files[0].name = plan.unitName + ".res";
        std::string padding;
        // Padding after entry i's bytes goes out at the start of entry i + 1's piece, since text
        // always precedes the bytes; the first piece begins the .res instead.
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            const UnitEntry& e = plan.entries[i];
            FilePiece piece;
            piece.text =
                (i == 0 ? ResourceFileStart() : padding) +
                ResourceEntryHeader(BundleResourceName(plan.unitName, i), static_cast<std::uint32_t>(e.storedSize));
            piece.entry = static_cast<int>(i);
            piece.encoder = RawBytesEncoder();
            files[0].pieces.push_back(std::move(piece));
            padding = std::string(ResourceDataPadding(static_cast<std::uint64_t>(e.storedSize)), '\0');
        }
        FilePiece end;
        // The padding after the last entry's bytes ends the .res.
        end.text = padding;
        files[0].pieces.push_back(std::move(end));

        files[1].name = plan.unitName + ".pas";
        std::string text = Head(plan, true);
        // The .pas holds no file bytes, so it is one piece of text.
        for (std::size_t i = 0; i < plan.entries.size(); ++i) text += RowStart(plan, i, true) + RowEnd(plan, i, true);
        FilePiece unit;
        unit.text = text + Tail(plan, true);
        files[1].pieces.push_back(std::move(unit));
        return files;
    }
};

}  // namespace

std::string BundleResourceName(std::string_view unitName, std::size_t index) {
    // Built from the index, not the file's name, so any name in the bundle yields a valid resource
    // name, for example suffix "_3" for file 3.
    return ResourceName(unitName) + "_" + std::to_string(index);
}

const UnitForm& BundleFormOf(OutputForm form) {
    static const BundleStringForm string;
    static const BundleResourceForm resource;
    // Constructed once on first call; every form but Resource gets the string form.
    return form == OutputForm::Resource ? static_cast<const UnitForm&>(resource) : string;
}

}  // namespace quorvex
