// GO on a source too large for a compiler to take as an array: the window
// offers the string and resource forms (the one that suits the size first)
// beside the array, and writes what the answer chose.
#include "app/uQuorvex.h"

#include "MainWindowFixture.h"
#include "ModalWindows.h"
#include "conversion/ExpectedUnit.h"
#include "conversion/FormAdvice.h"
#include "conversion/ResourceUnitFormat.h"
#include "conversion/StringUnitFormat.h"
#include "SameBytes.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::MainWindowTest;
using test::ReadFile;
using test::WriteFile;

// A source of `size` bytes that costs almost nothing on disk: zeros but for
// a few bytes at both ends, which it returns as the whole content.
std::string MakeSparseSource(const std::string& path, std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.replace(0, 5, "first");
    bytes.back() = 'z';
    WriteFile(path, "");
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(::pwrite(fd, "first", 5, 0), 5);
    EXPECT_EQ(::pwrite(fd, "z", 1, size - 1), 1);
    ::close(fd);
    return bytes;
}

enum class Answer { String, Resource, Array, Escape, Closed };

// Presses the button of the form question that has this caption.
void PressButton(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == caption) return button->click();
    ADD_FAILURE() << "no button " << caption.toStdString();
    box.close();
}

QStringList Captions(QMessageBox& box) {
    QStringList captions;
    for (QAbstractButton* button : box.buttons()) captions << button->text();
    return captions;
}

// Big.pas and Big.res are there already, and the overwrite question is
// answered No: which file it names tells the form the run went on with.
TEST_F(MainWindowTest, TheFormQuestionComesAboveTheThresholdAndBeforeTheOverwriteQuestion) {
    Show();
    const std::string source = dir / "big.bin";
    const struct {
        std::int64_t size;
        Answer answer;  // to the form question, when it comes
        bool asked;
        const char* overwriteNames;
    } cases[] = {
        {kLargeSourceThreshold - 1, Answer::Resource, false, "Big.pas"},
        {kLargeSourceThreshold, Answer::Resource, false, "Big.pas"},
        {kLargeSourceThreshold + 1, Answer::Array, true, "Big.pas"},
        {kLargeSourceThreshold + 1, Answer::String, true, "Big.pas"},
        {kLargeSourceThreshold + 1, Answer::Resource, true, "Big.res"},
        {kLargeSourceThreshold + 1, Answer::Escape, true, "Big.pas"},
        {kLargeSourceThreshold + 1, Answer::Closed, true, "Big.pas"},
        {kLargeStringThreshold + 1, Answer::Resource, true, "Big.res"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " answered " << static_cast<int>(c.answer));
        WriteFile(dir / "Big.pas", "old unit");
        WriteFile(dir / "Big.res", "old resource");
        MakeSparseSource(source, c.size);
        Prepare("Big", source);
        QStringList texts, titles, captions;
        test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) {
            texts.push_back(box.text());
            titles.push_back(box.windowTitle());
            if (box.text().endsWith("File exist. Overwrite?")) return box.button(QMessageBox::No)->click();
            captions = Captions(box);
            switch (c.answer) {
                case Answer::String: return PressButton(box, "String unit");
                case Answer::Resource: return PressButton(box, "Resource");
                case Answer::Array: return PressButton(box, "Array");
                case Answer::Escape: return QTest::keyClick(&box, Qt::Key_Escape);
                case Answer::Closed: box.close(); return;
            }
        });
        Go();
        const QString overwrite = QString::fromStdString(dir / c.overwriteNames) + "\n\nFile exist. Overwrite?";
        QStringList expected;
        if (c.asked) expected << QString::fromStdString(LargeSourceQuestion(c.size, "Big"));
        expected << overwrite;
        EXPECT_EQ(texts, expected);
        if (c.asked) {
            // The form that suits the size first, the array last.
            const QStringList order = c.size > kLargeStringThreshold ? QStringList{"Resource", "String unit", "Array"}
                                                                     : QStringList{"String unit", "Resource", "Array"};
            EXPECT_EQ(captions, order);
        }
        for (const QString& title : titles) EXPECT_EQ(title, " Quorvex");
        EXPECT_EQ(ReadFile(dir / "Big.pas"), "old unit");
        EXPECT_EQ(ReadFile(dir / "Big.res"), "old resource");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.pas", "Big.res", "big.bin"}));
        EXPECT_FALSE(shared.Conversion.Busy);
        form->edUnit->clear();
    }
}

// The run refuses these before it asks anything; the question would be in vain.
TEST_F(MainWindowTest, NoFormQuestionBeforeARefusal) {
    Show();
    const std::int64_t size = kLargeSourceThreshold + 1;
    const struct {
        const char* unit;
        const char* source;  // in the target folder
    } cases[] = {
        {"Begin", "big.bin"},  // a reserved word
        {"Big", "Big.pas"},    // the unit itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string source = dir / c.source;
        MakeSparseSource(source, size);
        Prepare(c.unit, source);
        QStringList texts;
        test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) {
            texts << box.text();
            box.button(box.standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Yes)->click();
        });
        Go();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_FALSE(texts[0].startsWith("The source is")) << texts[0].toStdString();
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.source});
        fs::remove(source);
        form->edUnit->clear();
    }
}

TEST_F(MainWindowTest, EachAnswerWritesItsForm) {
    Show();
    const std::string source = dir / "big.bin";
    const std::int64_t size = kLargeSourceThreshold + 1;
    const std::string bytes = MakeSparseSource(source, size);
    for (const char* answer : {"Resource", "String unit", "Array"}) {
        SCOPED_TRACE(answer);
        Prepare("Big", source);
        test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) { PressButton(box, answer); });
        Go();
        if (std::string(answer) == "Resource") {
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.pas", "Big.res", "big.bin"}));
            EXPECT_TRUE(
                test::SameBytes(ReadFile(dir / "Big.res"), ResourceFileHeader("Big", static_cast<std::uint32_t>(size)) +
                                                               bytes + std::string(ResourceDataPadding(size), '\0')));
            EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.pas"), ResourceUnitText("Big", source, size)));
            fs::remove(dir / "Big.res");
        } else if (std::string(answer) == "String unit") {
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.pas", "big.bin"}));
            EXPECT_TRUE(test::SameBytes(
                ReadFile(dir / "Big.pas"),
                StringUnitHeader("Big", source, size) + StringExpression(bytes, ";") + StringUnitFooter("Big", size)));
        } else {
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.pas", "big.bin"}));
            EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.pas"), test::ExpectedUnit("Big", source, bytes)));
        }
        fs::remove(dir / "Big.pas");
        ExpectIdleAfterARun();
    }
}

// The source emptied while the question was up: the resource form declares
// no array, so the array form's warning would be false for it.
TEST_F(MainWindowTest, AnEmptyResourceUnitGetsNoWarningOfAnEmptyArray) {
    Show();
    const std::string source = dir / "big.bin";
    const std::int64_t size = kLargeSourceThreshold + 1;
    MakeSparseSource(source, size);
    Prepare("Big", source);
    QStringList texts;
    test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) {
        texts << box.text();
        if (texts.size() == 1) fs::resize_file(source, 0);
        if (box.standardButtons() & QMessageBox::Ok) return box.button(QMessageBox::Ok)->click();
        PressButton(box, "Resource");
    });
    Go();
    EXPECT_EQ(texts, QStringList{QString::fromStdString(LargeSourceQuestion(size, "Big"))});
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.pas", "Big.res", "big.bin"}));
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.res"),
                                ResourceFileHeader("Big", 0) + std::string(ResourceDataPadding(0), '\0')));
    EXPECT_EQ(ReadFile(dir / "Big.pas"), ResourceUnitText("Big", source, 0));
}

// Both files of the pair, each with its size on disk.
TEST_F(MainWindowTest, TheLineAfterAResourceRunNamesBothFiles) {
    Show();
    const std::string source = dir / "big.bin";
    MakeSparseSource(source, kLargeSourceThreshold + 1);
    Prepare("Big", source);
    test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) { PressButton(box, "Resource"); });
    Go();
    const auto sizeOf = [&](const char* name) {
        return SourceSizeText(static_cast<std::int64_t>(fs::file_size(dir / name)));
    };
    EXPECT_EQ(form->lblWritten->line(),
              "Big.res (" + sizeOf("Big.res") + " bytes) and Big.pas (" + sizeOf("Big.pas") + " bytes) written");
    // Once the row is laid out without the source's size, which the run emptied.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lblWritten->text() == form->lblWritten->line(); }, 2000))
        << form->lblWritten->text().toStdString();
}

}  // namespace
}  // namespace quorvex
