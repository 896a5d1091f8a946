/*
 * Tests ZelAppSettings on top of the SettingsHomeTest fixture, whose configDir, dataDir and home
 * give each test its own folders. Every test builds the settings through
 * ZelAppSettingsTestAccess::make, sometimes after writeIni has put a prepared kalveen.ini in
 * place. It then checks the result by reading that file with a separate QSettings. Together the
 * tests cover the folders and files made at start, the full defaults of a new file and the repairs
 * applied to an existing one. They also cover the probing of Directory keys, grouped
 * value/setValue calls from two threads, and instance() returning one object from two threads.
 */
#include "SettingsHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <thread>

namespace {

// Adds the ini path and two helpers: one prepares the file before construction, the other reads it
// back afterwards.
class ZelAppSettingsTest : public SettingsHomeTest
{
protected:
    QString iniPath() const { return configDir + "/kalveen.ini"; }

    // Writes an existing "kalveen.ini" with the given Settings and Directory keys.
    void writeIni(const QVariantMap& settingsGroup, const QVariantMap& directoryGroup = QVariantMap())
    {
        // The config folder may not exist yet in a fresh home, and the file open below needs it.
        ASSERT_TRUE(QDir().mkpath(configDir));
        QFile file(iniPath());
        // Opening WriteOnly creates the file or truncates an earlier one. The file therefore
        // exists even when both maps are empty, which is how
        // EmptyFileGetsTheEighteenRepairValuesOnly gets an existing but empty file rather than
        // none.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QSettings ini(iniPath(), QSettings::IniFormat);
        for (auto it = settingsGroup.begin(); it != settingsGroup.end(); ++it)
            ini.setValue("Settings/" + it.key(), it.value());
        for (auto it = directoryGroup.begin(); it != directoryGroup.end(); ++it)
            ini.setValue("Directory/" + it.key(), it.value());
        // Flushes now, so the file is complete before the test constructs the settings.
        ini.sync();
    }

    // A new QSettings for every read, so the value comes from the file on disk as last written and
    // not from the object under test.
    QVariant stored(const QString& key) const
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        return ini.value(key);
    }
};

} // namespace

// Checks that every folder path is derived from dataDir and exists after construction, and that
// all three ini files exist in configDir.
TEST_F(ZelAppSettingsTest, FoldersAreCreatedWithTheirParents)
{
    auto settings = ZelAppSettingsTestAccess::make();
    EXPECT_EQ(settings->configDir, configDir);
    EXPECT_EQ(settings->dataDir, dataDir);
    EXPECT_EQ(settings->imagesDir, dataDir + "/images");
    EXPECT_EQ(settings->logsDir, dataDir + "/logs");
    EXPECT_EQ(settings->shadingCorrDir, dataDir + "/ShadingCorr");
    EXPECT_EQ(settings->defectPixelCorrDir, dataDir + "/DefectPixelCorr");
    EXPECT_EQ(settings->fileAccessDir, dataDir + "/FileAccess");
    for (const QString& folder : {settings->configDir, settings->imagesDir, settings->logsDir,
                                  settings->shadingCorrDir, settings->defectPixelCorrDir, settings->fileAccessDir})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    for (const char* name : {"kalveen.ini", "ccprofiles.ini", "deffmatch.ini"})
        EXPECT_TRUE(QFileInfo::exists(configDir + "/" + name)) << name;
}

// A file that did not exist is written with all 32 keys in three groups. FeatureVisibility is 2
// here and the PDC and SHC folders equal dataDir, unlike the repair values in the next test.
TEST_F(ZelAppSettingsTest, NewFileHoldsEveryDefault)
{
    ZelAppSettingsTestAccess::make();
    QSettings ini(iniPath(), QSettings::IniFormat);
    const QVariantMap expected = {
        {"MainWindow/OffsetX", "0"},
        {"MainWindow/OffsetY", "0"},
        {"MainWindow/Width", "800"},
        {"MainWindow/Height", "600"},
        {"Settings/LogEnabled", "0"},
        {"Settings/DebugLevel", "0"},
        {"Settings/DebugLevelOrvF", "0"},
        {"Settings/FileLogging", "0"},
        {"Settings/WinDbg", "0"},
        {"Settings/FeatureVisibility", "2"},
        {"Settings/LastUsedTLType", "GEV"},
        {"Settings/SPEnabled", "0"},
        {"Settings/AutoSaveCount", "16"},
        {"Settings/AutoSaveFormat", "PNG"},
        {"Settings/LastUsedCLPort", ""},
        {"Settings/LSGraph1", ""},
        {"Settings/LSGraph2", ""},
        {"Settings/LSGraph3", ""},
        {"Settings/LSGraph4", ""},
        {"Settings/LSGraph5", ""},
        {"Settings/LSGraph6", ""},
        {"Settings/LSGraph7", ""},
        {"Settings/LSGraph8", ""},
        {"Directory/SaveImageDir", dataDir},
        {"Directory/LogFileDir", dataDir + "/logs"},
        {"Directory/SettingsFileDir", dataDir},
        {"Directory/SPSettingsFileDir", dataDir},
        {"Directory/SeqSettingsFileDir", dataDir},
        {"Directory/LutSettingsFileDir", dataDir},
        {"Directory/PDCSettingsFileDir", dataDir},
        {"Directory/SHCSettingsFileDir", dataDir},
        {"Directory/fileAccessFileDir", dataDir},
    };
    // 4 MainWindow keys, 19 Settings keys (11 plus LSGraph1 to LSGraph8) and 9 Directory keys make
    // 32.
    EXPECT_EQ(ini.allKeys().size(), 32);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // ASSERT, so a missing key stops the loop instead of also failing its value check.
        ASSERT_TRUE(ini.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(ini.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    }
    // No group beyond these three is written.
    EXPECT_EQ(ini.childGroups(), QStringList({"Directory", "MainWindow", "Settings"}));
}

// An existing but empty file gets only 10 Settings and 8 Directory keys: no MainWindow group,
// LastUsedCLPort, LSGraph keys or fileAccessFileDir. Its values differ from the new-file defaults
// in FeatureVisibility (0, not 2) and in the PDC and SHC folders, which are subfolders of dataDir.
TEST_F(ZelAppSettingsTest, EmptyFileGetsTheEighteenRepairValuesOnly)
{
    writeIni({});
    ZelAppSettingsTestAccess::make();
    QSettings ini(iniPath(), QSettings::IniFormat);
    const QVariantMap expected = {
        {"Settings/LogEnabled", "0"},
        {"Settings/DebugLevel", "0"},
        {"Settings/DebugLevelOrvF", "0"},
        {"Settings/FileLogging", "0"},
        {"Settings/WinDbg", "0"},
        {"Settings/FeatureVisibility", "0"},
        {"Settings/LastUsedTLType", "GEV"},
        {"Settings/SPEnabled", "0"},
        {"Settings/AutoSaveCount", "16"},
        {"Settings/AutoSaveFormat", "PNG"},
        {"Directory/SaveImageDir", dataDir},
        {"Directory/LogFileDir", dataDir + "/logs"},
        {"Directory/SettingsFileDir", dataDir},
        {"Directory/SPSettingsFileDir", dataDir},
        {"Directory/SeqSettingsFileDir", dataDir},
        {"Directory/LutSettingsFileDir", dataDir},
        {"Directory/PDCSettingsFileDir", dataDir + "/DefectPixelCorr"},
        {"Directory/SHCSettingsFileDir", dataDir + "/ShadingCorr"},
    };
    // Both lists are sorted so the comparison does not depend on key order, and comparing whole
    // lists proves no extra key was added.
    QStringList keys = ini.allKeys();
    QStringList expectedKeys = expected.keys();
    keys.sort();
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(ini.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
}

// Each row writes one Settings key alone, constructs the settings and reads the key back.
// AutoSaveCount keeps 1, 10001 and 1000000000 but becomes 16 for 0, 1000000001 or "many".
// AutoSaveFormat keeps "png" and "Raw" but turns "JPG" into "PNG". FeatureVisibility keeps 3 but
// turns 4 and -1 into 0. LastUsedTLType keeps "u3v" and "Mixed" but turns "USB" into "GEV".
// DebugLevel keeps 8 and "4294967296" but turns -1 and "verbose" into 0.
TEST_F(ZelAppSettingsTest, RepairTable)
{
    struct Case {
        const char* key;
        QVariant value;
        QVariant after; // invalid: unchanged
    };
    // A default-constructed QVariant is invalid, which marks a row whose value must stay as
    // written.
    const QVariant same;
    const Case cases[] = {
        {"AutoSaveCount", 0, 16},         {"AutoSaveCount", 10001, same},   {"AutoSaveCount", 1, same},
        {"AutoSaveCount", 1000000000, same}, {"AutoSaveCount", 1000000001, 16},
        {"AutoSaveCount", "many", 16},    {"AutoSaveFormat", "png", same},
        {"AutoSaveFormat", "Raw", same},  {"AutoSaveFormat", "JPG", "PNG"}, {"FeatureVisibility", 3, same},
        {"FeatureVisibility", 4, 0},      {"FeatureVisibility", -1, 0},     {"LastUsedTLType", "u3v", same},
        {"LastUsedTLType", "Mixed", same}, {"LastUsedTLType", "USB", "GEV"}, {"DebugLevel", -1, 0},
        {"DebugLevel", "verbose", 0},     {"DebugLevel", 8, same},          {"DebugLevel", "4294967296", same},
        {"WinDbg", "", 0},                {"SPEnabled", 1, same},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with the row's key and value.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.toString().toStdString());
        writeIni({{c.key, c.value}});
        // The returned object is dropped at once. Its deletion writes the repaired values, as
        // ValueAndSetValue relies on, before stored() reads them.
        ZelAppSettingsTestAccess::make();
        const QVariant expected = c.after.isValid() ? c.after : c.value;
        EXPECT_EQ(stored(QStringLiteral("Settings/") + c.key).toString(), expected.toString());
        // Each row starts from a file that holds only its own key.
        QFile::remove(iniPath());
    }
}

// Directory keys naming a folder that exists are kept, and missing or empty ones return to their
// defaults under dataDir. fileAccessFileDir stays as written even though its folder does not
// exist.
TEST_F(ZelAppSettingsTest, DirectoryKeysAreProbed)
{
    const QString kept = home.path() + "/kept";
    ASSERT_TRUE(QDir().mkpath(kept));
    writeIni({}, {{"SaveImageDir", kept},
                  {"LogFileDir", home.path() + "/deleted"},
                  {"PDCSettingsFileDir", home.path() + "/gone"},
                  {"SHCSettingsFileDir", ""},
                  {"fileAccessFileDir", home.path() + "/never-tested"}});
    ZelAppSettingsTestAccess::make();
    EXPECT_EQ(stored("Directory/SaveImageDir").toString(), kept);
    EXPECT_EQ(stored("Directory/LogFileDir").toString(), dataDir + "/logs");
    EXPECT_EQ(stored("Directory/PDCSettingsFileDir").toString(), dataDir + "/DefectPixelCorr");
    EXPECT_EQ(stored("Directory/SHCSettingsFileDir").toString(), dataDir + "/ShadingCorr");
    EXPECT_EQ(stored("Directory/fileAccessFileDir").toString(), home.path() + "/never-tested");
    // The kept folder must hold no Empty.txt after construction.
    EXPECT_FALSE(QFileInfo::exists(kept + "/Empty.txt"));
}

// value() with a missing key returns the given default without writing it, and a stored value wins
// over the default. setValue reaches the file once the object is deleted.
TEST_F(ZelAppSettingsTest, ValueAndSetValue)
{
    auto settings = ZelAppSettingsTestAccess::make();
    EXPECT_EQ(settings->value("Settings", "Missing", 7).toInt(), 7);
    EXPECT_FALSE(settings->settings->contains("Settings/Missing"));
    EXPECT_EQ(settings->value("Settings", "AutoSaveFormat", "BMP").toString(), "PNG");

    settings->setValue("Settings", "LastUsedCLPort", "COM3");
    EXPECT_EQ(settings->value("Settings", "LastUsedCLPort", QVariant()).toString(), "COM3");
    // settings->settings is the underlying store; its group() is empty only if the call ended the
    // group it began.
    EXPECT_TRUE(settings->settings->group().isEmpty()) << "each call closes its group";
    settings.reset(); // the store writes its changes when deleted
    EXPECT_EQ(stored("Settings/LastUsedCLPort").toString(), "COM3");
}

// A reader thread reads from the Settings group while this thread writes to the Directory group.
// If a group begun by one thread leaked into the other's call, a read would miss AutoSaveFormat or
// a key would land in the wrong group, and the checks below would find it.
TEST_F(ZelAppSettingsTest, ConcurrentUseKeepsGroupsApart)
{
    auto settings = ZelAppSettingsTestAccess::make();
    ZelAppSettings* shared = settings.get();
    const int rounds = 2000;
    int wrongReads = 0;
    // Standard threads: their join is a hand-over the race detector can see.
    std::thread reader([&] {
        for (int i = 0; i < rounds; ++i) {
            if (shared->value("Settings", "AutoSaveFormat", "missing").toString() != "PNG")
                ++wrongReads;
        }
    });
    for (int i = 0; i < rounds; ++i)
        shared->setValue("Directory", "Scratch", i);
    reader.join();
    EXPECT_EQ(wrongReads, 0);
    // The last write was i = rounds - 1, that is 1999.
    EXPECT_EQ(shared->value("Directory", "Scratch", -1).toInt(), rounds - 1);
    EXPECT_FALSE(shared->settings->contains("Directory/AutoSaveFormat"));
    EXPECT_FALSE(shared->settings->contains("Settings/Scratch"));
}

TEST_F(ZelAppSettingsTest, InstanceIsOneObject)
{
    // Qt takes the first thread that uses it for its main thread; were that
    // the short-lived thread below, Qt would never free its records of it
    // once it ended (a leak of Qt's own, which LeakSanitizer reports). In the
    // program the main thread comes first, and so it does here, whichever
    // thread makes the settings.
    ASSERT_NE(QThread::currentThread(), nullptr);
    ZelAppSettings* first = nullptr;
    ZelAppSettings* second = nullptr;
    // The two calls race; whichever thread runs first, both must get the same pointer.
    std::thread other([&] { second = ZelAppSettings::instance(); });
    first = ZelAppSettings::instance();
    other.join();
    EXPECT_EQ(first, second);
    // The instance uses the fixture's folders as well.
    EXPECT_EQ(first->configDir, configDir);
}
