// Points this process's settings and data folders at a temporary home, so a
// test never reads or writes the user's own.
#ifndef TESTHOME_H
#define TESTHOME_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace testhome {

// Settings kept until the process ends write their file once more after the
// home's temporary folder is gone; such a folder is removed again at exit,
// after them.
inline std::set<std::string>& homesToRemove()
{
    static std::set<std::string> homes;
    return homes;
}

inline void removeHomes()
{
    for (const std::string& home : homesToRemove()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
}

} // namespace testhome

inline void useTestHome(const QString& path)
{
    // The list is made before the handler is registered, so it outlives it.
    std::set<std::string>& homes = testhome::homesToRemove();
    static const bool registered = std::atexit(&testhome::removeHomes) == 0;
    Q_UNUSED(registered);
    homes.insert(path.toStdString());
    qputenv("HOME", path.toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
}

// The same with a temporary folder as home; false when it could not be made.
inline bool useTestHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    useTestHome(home.path());
    return true;
}

#endif // TESTHOME_H
