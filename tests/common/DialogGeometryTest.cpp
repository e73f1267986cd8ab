/*
 * Tests how a dialog's position and size are kept in the settings store, and how a stored
 * rectangle is fitted to the screen. The free functions read and write the DirFilesGeometry of the
 * fixture's KavoType. Each fixture test starts from an isolated configuration with no key, and
 * WriteDialogDefaults creates the key before the other calls use it. The cases cover the defaults,
 * the stored byte layout, values that are short or of the wrong type, a store that cannot be
 * created or vanishes, and RestoredGeometry's clamping.
 */
#include "common/KavoUnit.h"

#include "SettingsTestSupport.h"
#include "state/KavoType.h"
#include "platform/system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QFile>

namespace quorvex {
namespace {

class DialogGeometryTest : public ::testing::Test {
protected:
    test::IsolatedConfig config;
    KavoType shared{QStringLiteral("/opt/quorvex/quorvex")};
    const QString key = QStringLiteral("Software/Orlevant");

    // Opens the key for writing so a test can plant or inspect raw values behind the functions
    // under test.
    SettingsKey openKey() {
        auto opened = SettingsKey::Open(key, SettingsKey::Access::Write, true);
        EXPECT_TRUE(opened);
        return *opened;
    }
};

TEST_F(DialogGeometryTest, FirstStartCreatesTheKeyWithItsDefaults) {
    EXPECT_FALSE(DialogKeyExists());
    WriteDialogDefaults();
    ASSERT_TRUE(DialogKeyExists());
    const SettingsKey opened = openKey();
    EXPECT_EQ(opened.readString(QString()), QStringLiteral("Kavo"));
    EXPECT_EQ(opened.readBinary(QStringLiteral("Dialog Directory"), 8), QByteArray(8, '\xFF'));
    EXPECT_EQ(opened.readBinary(QStringLiteral("Dialog DirFiles"), 8), QByteArray(8, '\xFF'));
    // The default of eight 0xFF bytes reads back as the NothingStored marker.
    ReadDirFilesGeometry();
    EXPECT_EQ(shared.DirFilesGeometry.Height, TDialogGeometry::NothingStored);
}

TEST_F(DialogGeometryTest, GeometryIsStoredAsEightLittleEndianBytesHeightBeforeWidth) {
    WriteDialogDefaults();
    // Each field is stored as 16 bits, low byte first, in field order: 10 becomes 0A 00, 0x0102
    // becomes 02 01, 300 (0x012C) becomes 2C 01, 0xABCD becomes CD AB.
    shared.DirFilesGeometry = TDialogGeometry{10, 0x0102, 300, 0xABCD};
    WriteDirFilesGeometry();
    EXPECT_EQ(openKey().readBinary(QStringLiteral("Dialog DirFiles"), 8),
              QByteArray("\x0A\x00\x02\x01\x2C\x01\xCD\xAB", 8));
    shared.DirFilesGeometry = {};
    ReadDirFilesGeometry();
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{10, 0x0102, 300, 0xABCD}));
}

TEST_F(DialogGeometryTest, AShortValueReplacesOnlyTheFieldsItCovers) {
    WriteDialogDefaults();
    // Four bytes cover only the first two fields, so 1 and 2 become 5 and 6 while 3 and 4 are
    // kept.
    openKey().writeBinary(QStringLiteral("Dialog DirFiles"), QByteArray("\x05\x00\x06\x00", 4));
    shared.DirFilesGeometry = TDialogGeometry{1, 2, 3, 4};
    ReadDirFilesGeometry();
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{5, 6, 3, 4}));
}

TEST_F(DialogGeometryTest, AValueOfTheWrongTypeRaisesAndTheNextWriteRepairsIt) {
    WriteDialogDefaults();
    openKey().writeString(QStringLiteral("Dialog DirFiles"), QStringLiteral("12345678"));
    shared.DirFilesGeometry = TDialogGeometry{1, 2, 3, 4};
    EXPECT_EQ(test::SettingsErrorOf(ReadDirFilesGeometry), "Invalid data type for 'Dialog DirFiles'");
    // A binary value longer than eight bytes is refused like a string, and neither failed read
    // touches the geometry.
    openKey().writeBinary(QStringLiteral("Dialog DirFiles"), QByteArray(9, '\x01'));
    EXPECT_EQ(test::SettingsErrorOf(ReadDirFilesGeometry), "Invalid data type for 'Dialog DirFiles'");
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{1, 2, 3, 4}));

    // The write replaces the bad value with an eight-byte binary, after which the read succeeds.
    WriteDirFilesGeometry();
    ReadDirFilesGeometry();
    EXPECT_EQ(openKey().valueInfo(QStringLiteral("Dialog DirFiles"))->size, 8);
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{1, 2, 3, 4}));
}

TEST_F(DialogGeometryTest, AStoreThatCannotBeUsedChangesNothingAndStaysSilent) {
    // The configuration folder's place is taken by a file: nothing can be created in it.
    test::WriteFile(config.path() + "/quorvex", "a file, not a folder");
    EXPECT_NO_THROW(WriteDialogDefaults());
    EXPECT_FALSE(DialogKeyExists());
    shared.DirFilesGeometry = TDialogGeometry{7, 8, 9, 10};
    EXPECT_NO_THROW(WriteDirFilesGeometry());
    EXPECT_NO_THROW(ReadDirFilesGeometry());
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{7, 8, 9, 10}));

    // A key removed while the program runs: reads and writes do nothing.
    QFile::remove(QString::fromStdString(config.path() + "/quorvex"));
    WriteDialogDefaults();
    QFile::remove(config.storeFile());
    // The write does not recreate a store removed underneath it, so the key stays absent.
    EXPECT_NO_THROW(WriteDirFilesGeometry());
    EXPECT_FALSE(DialogKeyExists());
}

TEST(RestoredGeometryTest, AStoredRectangleComesBackOnTheWorkAreaAtAUsableSize) {
    struct Case {
        const char* what;
        TDialogGeometry stored;
        QRect expected;
    };
    const WorkArea area{0, 0, 1000, 700};
    const QSize minimum(171, 147);
    // Gives the 16-bit pattern a negative coordinate has in the store, e.g. -40 as 0xFFD8.
    const auto low16 = [](int v) { return static_cast<std::uint16_t>(v); };
    // Stored fields are left, top, height, width. Off the right: 800 + 444 passes 1000, so left
    // becomes 1000 - 444 = 556. A zero or too small size grows to 171 by 147; a larger one shrinks
    // to the work area.
    const Case cases[] = {
        {"inside stays", {100, 50, 340, 444}, QRect(100, 50, 444, 340)},
        {"partly off the left and top", {low16(-40), low16(-8), 340, 444}, QRect(0, 0, 444, 340)},
        {"partly off the right", {800, 50, 340, 444}, QRect(556, 50, 444, 340)},
        {"nothing stored at all", {0, 0, 0, 0}, QRect(0, 0, 171, 147)},
        {"smaller than the minimum", {30, 40, 20, 10}, QRect(30, 40, 171, 147)},
        {"larger than the work area", {0, 0, 5000, 9000}, QRect(0, 0, 1000, 700)},
    };
    for (const Case& c : cases) EXPECT_EQ(RestoredGeometry(c.stored, minimum, area), c.expected) << c.what;
    // A work area that starts at x 60 moves a left of -40 to 60, not to 0.
    const WorkArea leftBar{60, 0, 964, 700};
    EXPECT_EQ(RestoredGeometry({low16(-40), 10, 340, 444}, minimum, leftBar), QRect(60, 10, 444, 340));
}

}  // namespace
}  // namespace quorvex
