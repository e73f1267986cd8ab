/*
 * Finds a clip by name among the executable's sound resources, reads it whole, and parses it as
 * WAV before changing anything. So a failed lookup, read or parse returns false and leaves both
 * the output and the current path as they were.
 */
#include "platform/sound/SoundPlayer.h"

#include "platform/system/Resources.h"
#include "platform/sound/WaveClip.h"

#include <QCoreApplication>
#include <QFile>

namespace quorvex {

SoundPlayer::SoundPlayer() = default;
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::play(const QString& name) {
    const QString path = FindResource(QStringLiteral(":/sounds"), name);
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const std::optional<WaveClip> clip = ReadWaveClip(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    if (!clip) return false;

    // The output is made at the first readable clip and named after the application, or "sound"
    // when the application has no name.
    if (!output_) {
        const QString client = QCoreApplication::applicationName();
        output_ = std::make_unique<SoundOutput>(client.isEmpty() ? std::string("sound") : client.toStdString());
    }
    output_->play(*clip);
    current_ = path;
    return true;
}

SoundOutput::State SoundPlayer::outputState() const { return output_ ? output_->state() : SoundOutput::State::Silent; }

}  // namespace quorvex
