// File names are bytes; the program's text is Unicode. A name that is not
// valid UTF-8 is kept in text losslessly: each byte that is not part of a
// valid UTF-8 sequence stands as a lone low surrogate, U+DC80 plus the byte,
// so that the text converts back to the very same bytes. Qt's own 8-bit
// conversion (QFile::encodeName, QFileInfo, QDir) cannot do that: it drops
// such names from listings and turns their bytes into other bytes.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace quorvex {

// The text of a name or path read from the file system.
QString FileNameText(const QByteArray& bytes);
inline QString FileNameText(const std::string& bytes) { return FileNameText(QByteArray::fromStdString(bytes)); }
// The bytes a name or path given as text stands for: the inverse of
// FileNameText; any other text is encoded as UTF-8.
QByteArray FileNameBytes(const QString& text);
inline std::string FileNameStdBytes(const QString& text) { return FileNameBytes(text).toStdString(); }
// The text for a person to read: the replacement character U+FFFD stands
// for each byte that is not text.
QString ShownFileName(const QString& text);
// True when the text holds a byte that is not text.
bool HoldsRawBytes(const QString& text);
// The length of the valid UTF-8 sequence that starts at byte `at`; 0 when
// none does (a stray byte, an overlong form, an encoded surrogate, a cut).
qsizetype Utf8SequenceLength(std::string_view bytes, std::size_t at);

}  // namespace quorvex
