/*
 * Converts file-name bytes to QString and back without loss. FileNameText first tries a strict
 * UTF-8 decode. Only when that fails does it walk the bytes with Utf8SequenceLength, copying each
 * valid sequence and turning every other byte into one code unit in U+DC80..U+DCFF. FileNameBytes
 * undoes this by splitting the text at those code units, ShownFileName masks them for display, and
 * HoldsRawBytes reports whether any is present; all three rely on IsRawByte's test.
 */
#include "platform/system/FileNames.h"

#include <QStringDecoder>

namespace quorvex {
namespace {

constexpr char16_t kFirstRawByte = 0xDC80;  // stands for byte 0x80
constexpr char16_t kLastRawByte = 0xDCFF;   // for byte 0xFF

// A lone low surrogate in the range; the second half of a pair is a character's.
bool IsRawByte(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // The i == 0 test keeps text[i - 1] from reading before the start.
    return c >= kFirstRawByte && c <= kLastRawByte && (i == 0 || !text[i - 1].isHighSurrogate());
}

}  // namespace

qsizetype Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    // An ASCII byte is always a sequence of its own, so only bytes 0x80..0xFF can become raw
    // bytes, matching the 128 code units kept for them.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    }
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF leave length at 0, as does a sequence cut short by the
    // end of the input.
    if (length == 0 || at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(at + i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    }
    return static_cast<qsizetype>(length);
}

QString FileNameText(const QByteArray& bytes) {
    // A byte-order mark at the start is part of the name.
    QStringDecoder strict(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = strict(bytes);
    if (!strict.hasError()) return text;
    text.clear();
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = Utf8SequenceLength(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), static_cast<std::size_t>(at));
        if (length == 0) {
            // For bytes C3 28, C3 fails because 28 is no continuation byte, so it becomes U+DCC3 =
            // 0xDC80 + 0xC3 - 0x80; 28 then decodes as '('.
            text += QChar(static_cast<char16_t>(kFirstRawByte + static_cast<unsigned char>(bytes[at]) - 0x80));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return text;
}

QByteArray FileNameBytes(const QString& text) {
    if (!HoldsRawBytes(text)) return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    // i runs one past the end so the run after the last raw byte is flushed too; each run is
    // encoded as UTF-8, then the raw code unit goes back as its byte.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsRawByte(text, i)) continue;
        bytes += QStringView(text).mid(start, i - start).toUtf8();
        if (i < text.size()) bytes += static_cast<char>(text[i].unicode() - kFirstRawByte + 0x80);
        start = i + 1;
    }
    return bytes;
}

QString ShownFileName(const QString& text) {
    if (!HoldsRawBytes(text)) return text;
    QString shown = text;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsRawByte(text, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

bool HoldsRawBytes(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsRawByte(text, i)) return true;
    return false;
}

}  // namespace quorvex
