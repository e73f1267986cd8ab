// A second copy of a program using the settings store, for the tests:
// FILE "user" is the user's own store, as the environment names it.
//   settings_store_tool FILE read KEY NAME          prints the text value
//   settings_store_tool FILE write KEY NAME TEXT N  writes TEXT0..TEXT<N-1> to NAME,
//                                                   and the count so far to TEXT + " count"
#include "platform/system/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>

using quorvex::SettingsKey;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) return 2;
    const QString file = args[1] == "user" ? SettingsKey::DefaultStoreFile() : args[1];
    const QString key = args[3], name = args[4];
    try {
        if (args[2] == "read") {
            const auto opened = SettingsKey::Open(key, SettingsKey::Access::Read, false, file);
            if (!opened) return 3;
            std::printf("%s", opened->readString(name).toUtf8().constData());
            return 0;
        }
        if (args[2] == "write" && args.size() == 7) {
            const int count = args[6].toInt();
            for (int i = 0; i < count; ++i) {
                auto opened = SettingsKey::Open(key, SettingsKey::Access::Write, true, file);
                if (!opened) return 3;
                opened->writeString(name, args[5] + QString::number(i));
                opened->writeNumber(args[5] + " count", static_cast<std::uint32_t>(i + 1));
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
