// For tests of the settings store and what stands on it: an isolated
// configuration folder, and the text of the store's errors.
#pragma once

#include "TestFiles.h"
#include "platform/system/SettingsStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace quorvex::test {

// The message of the SettingsStoreError that `action` throws; "no error" when it throws none.
inline std::string SettingsErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SettingsStoreError& e) {
        return e.what();
    }
    return "no error";
}

// Points the user's configuration folder (XDG_CONFIG_HOME) at a fresh
// temporary folder for as long as it lives, so that no test reads or writes
// the real user's settings.
class IsolatedConfig {
public:
    IsolatedConfig() : saved_(qgetenv("XDG_CONFIG_HOME")), wasSet_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder_.path()));
    }
    ~IsolatedConfig() {
        if (wasSet_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    IsolatedConfig(const IsolatedConfig&) = delete;
    IsolatedConfig& operator=(const IsolatedConfig&) = delete;

    const std::string& path() const { return folder_.path(); }
    // The settings file the program uses inside it.
    QString storeFile() const { return QString::fromStdString(folder_ / "quorvex/settings.ini"); }

private:
    TempDir folder_;
    QByteArray saved_;
    bool wasSet_;
};

// Puts the named environment variables back as they were when it goes.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~ScopedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

}  // namespace quorvex::test
