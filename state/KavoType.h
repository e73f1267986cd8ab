// The program-wide shared state: titles and paths, the About procedure, the
// text-measuring canvas, the directory dialog's work list and the
// conversion state. The program has one instance, made at start-up.
#pragma once

#include "conversion/ConversionRun.h"
#include "platform/widgets/DesktopCanvas.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvex {

// A dialog's window rectangle as it is stored: four unsigned 16-bit numbers,
// Height before Width, kept as 8 little-endian bytes.
struct TDialogGeometry {
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Height = 0;  // NothingStored: no rectangle was ever stored
    std::uint16_t Width = 0;

    static constexpr std::uint16_t NothingStored = 0xFFFF;

    std::array<std::uint8_t, 8> bytes() const;
    // Copies up to 8 bytes over the start of the record; the rest keeps its value.
    void overwriteStart(const QByteArray& bytes);
    bool operator==(const TDialogGeometry&) const = default;
};

class KavoType {
public:
    // Prepares the state for the executable at `executablePath` and becomes
    // the program's instance if there is none yet.
    explicit KavoType(const QString& executablePath);
    // Takes the state down again.
    ~KavoType();
    KavoType(const KavoType&) = delete;
    KavoType& operator=(const KavoType&) = delete;

    // The program's instance, or null outside its lifetime.
    static KavoType* Instance();

    QString ProgramTitle;             // the executable's name until the program body sets "Quorvex"
    QString LogPath;                  // beside the executable, extension ".log"
    std::function<void()> AboutProc;  // set by the main window when it is created
    std::unique_ptr<quorvex::DesktopCanvas> DesktopCanvas;
    std::unique_ptr<QStringList> WorkList;  // unsorted, duplicates accepted
    ConversionState Conversion;
    TDialogGeometry DirFilesGeometry;  // the directory dialog's last rectangle; all zeros at start

    // The running system, as the About window names it; filled once at
    // start-up by DetectWindowsVersion and only read afterwards.
    QString WindowsVersionText;           // the product name of the system
    std::int32_t WindowsBuildNumber = 0;  // 0 where the system has none
    QString WindowsServicePack;           // at most 128 characters; may be empty

    // The start-up values for an executable path.
    static QString TitleFor(const QString& executablePath);
    static QString LogPathFor(const QString& executablePath);
};

}  // namespace quorvex
