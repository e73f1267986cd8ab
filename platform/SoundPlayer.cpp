#include "platform/SoundPlayer.h"

#include "platform/Resources.h"

#include <QCoreApplication>
#include <QSoundEffect>
#include <QUrl>

namespace quorvex {

SoundPlayer& SoundPlayer::instance() {
    // Made on first use and kept for the process; its sound effect goes with
    // the application object, before the audio back end is taken down.
    static SoundPlayer* player = [] {
        auto* made = new SoundPlayer;
        qAddPostRoutine([] { SoundPlayer::instance().effect_.reset(); });
        return made;
    }();
    return *player;
}

SoundPlayer::SoundPlayer() = default;
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::play(const QString& name) {
    const QString path = FindResource(QStringLiteral(":/sounds"), name);
    if (path.isEmpty()) return false;
    // A fresh effect per clip: the one playing stops as it is replaced. Its
    // end is never waited for (without an audio device it never comes).
    if (effect_) effect_->stop();
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setSource(QUrl(QStringLiteral("qrc") + path));
    effect_->play();
    current_ = path;
    return true;
}

}  // namespace quorvex
