// The user's folders that the environment names (HOME, the desktop's
// XDG_CONFIG_HOME and its kin), as paths Qt can open.
//
// The system names files by bytes; Qt holds a path as text and turns it back
// into bytes as UTF-8, so a name that is not UTF-8 (a byte 0xFF, a folder
// named in Latin-1) does not come back the same: each stray byte becomes
// U+FFFD, and a folder of that other name would be made and used beside the
// real one. Such a folder is reached through a descriptor held open on it.
#pragma once

#include <QByteArray>
#include <QString>

namespace quorvex {

// The user's home folder, by its bytes: HOME when it names a folder by an
// absolute path, else the one the password database gives the user (a
// session started without HOME, or with it empty); empty when neither names one.
QByteArray UserHomeFolderName();

// The same as text, for showing and for comparing with folders listed by Qt.
QString UserHomeFolder();

// The user's folder for one purpose, by its bytes: the variable `variable`
// when it holds an absolute path (a relative one is invalid and ignored, as
// the desktop's rules say), else `underHome` in the home folder; empty when
// there is neither.
QByteArray UserBaseFolderName(const char* variable, const char* underHome);

// A path by which Qt opens the folder named by the bytes `folder`, or what it
// holds: the name itself where it reads back the same as text. Otherwise a
// name for a descriptor held open on the folder for the rest of the process
// ("/proc/self/fd/N", plain ASCII, and only this process's); the folder is
// made first when it is missing (with its missing parents, for the user
// alone), as the first write into it would make it. Empty when such a folder
// can be neither made nor reached.
QString OpenableFolder(const QByteArray& folder);

// Qt keeps settings of its own (the file dialog's history and view) in the
// user's configuration folder, which it finds by its name as text: where
// that name is not UTF-8, they are pointed at the folder itself, as Qt would
// otherwise make a folder of the misread name beside it. Call before the
// first such setting is read or written.
void KeepQtSettingsInUserConfigFolder();

}  // namespace quorvex
