#include "AcqTestRig.h"
#include "AutoSaveFiles.h"

#include "ZelAcqThreadAutoSave.h"
#include "ZelAppSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class ZelAcqAutoSaveTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { prepareAcqTestProcess("core_ZelAcqAutoSave_test"); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ZelAppSettings::instance()->setValue("Directory", "SaveImageDir", folder.path());
        ZelAppSettings::instance()->setValue("Settings", "AutoSaveFormat", "RAW");
        rig.smallImages();
        rig.stream("manual", "on");
        // The moving ramp, the same in every frame but for its position.
        rig.stream("pattern", "Off noise=0 vignetting=0");
        ASSERT_TRUE(rig.start());
    }
    void TearDown() override
    {
        rig.engine->Stop();
        rig.engine->Producer()->enableAutoSave(false, 0, QString());
        rig.engine->Producer()->autoSaveThread()->waitForEnd();
        ZelAcqThreadAutoSave::SetQueueMemoryLimit(0);
        EXPECT_EQ(ZelAcqThreadAutoSave::QueuedBytes(), 0) << "every copy released";
    }

    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    ZelAcqThreadAutoSave* autoSave() const { return rig.engine->Producer()->autoSaveThread(); }
    // Streams n images one by one, each handed on by the producer (and so
    // offered to automatic saving) before the next.
    void stream(int n)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(rig.frames(1, ++delivered));
            ASSERT_TRUE(spinUntil([&] { return quint64(rig.record.produced) >= delivered; }));
        }
    }

    QTemporaryDir folder;
    AcqRig rig{"GEV-G1-0001"};
    uint64_t delivered = 0;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr int imageBytes = 320 * 240;

QList<int> frameSteps(const QString& folder, const QStringList& names)
{
    return zeltest::frameSteps(folder, names, 320, 240);
}

using zeltest::numberedFiles;

} // namespace

TEST_F(ZelAcqAutoSaveTest, WritesItsCountAndNeverOverwrites)
{
    rig.engine->Producer()->enableAutoSave(true, 3, "P");
    stream(5);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 3; }));
    spinFor(20); // no further report
    EXPECT_EQ(rig.record.saved, 3);
    EXPECT_EQ(files(), QStringList({"P0.RAW", "P1.RAW", "P2.RAW"}));
    const QByteArray first = contents(folder.path() + "/P0.RAW");
    EXPECT_EQ(first.size(), 320 * 240);

    // A second run keeps the files of the first.
    rig.engine->Producer()->enableAutoSave(true, 2, "P");
    stream(3);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning(); }));
    EXPECT_EQ(files(), QStringList({"P0.RAW", "P1.RAW", "P2.RAW", "P3.RAW", "P4.RAW"}));
    EXPECT_EQ(contents(folder.path() + "/P0.RAW"), first);
    EXPECT_NE(contents(folder.path() + "/P3.RAW"), first) << "a later image";
}

TEST_F(ZelAcqAutoSaveTest, EndsAfterItsCountWhenAWriteFails)
{
    rig.control("call.fail OrvUtilSaveImageToFile -1013");
    rig.engine->Producer()->enableAutoSave(true, 3, "F");
    stream(3);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 2; }));
    spinFor(20); // no further report
    EXPECT_EQ(rig.record.saved, 2);
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(autoSave()->SavedCount(), 2);
}

TEST_F(ZelAcqAutoSaveTest, SlowWriterSavesEveryImageInOrder)
{
    // The writer takes far longer per file than the stream per image.
    rig.control("call.delay OrvUtilSaveImageToFile 40");
    rig.engine->Producer()->enableAutoSave(true, 8, "S");
    stream(11);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 8; }));
    spinFor(20); // no further report
    EXPECT_EQ(rig.record.saved, 8);
    EXPECT_EQ(autoSave()->SkippedCount(), 0);
    EXPECT_TRUE(rig.record.skipped.isEmpty());
    EXPECT_EQ(files(), numberedFiles("S", 8));
    EXPECT_EQ(frameSteps(folder.path(), numberedFiles("S", 8)), QList<int>({1, 1, 1, 1, 1, 1, 1}))
        << "consecutive frames";
}

TEST_F(ZelAcqAutoSaveTest, ImagesOverTheMemoryBoundAreSkippedAndReported)
{
    // No copy fits: every image is skipped, and the writer, with nothing to
    // write, still reports them.
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(1);
    rig.engine->Producer()->enableAutoSave(true, 3, "B");
    stream(4);
    EXPECT_EQ(autoSave()->SkippedCount(), 4);
    EXPECT_EQ(autoSave()->QueuedCount(), 0);
    ASSERT_TRUE(spinUntil([&] { return !rig.record.skipped.isEmpty() && rig.record.skipped.last() == 4; }));
    EXPECT_TRUE(files().isEmpty());

    // Room again: skipped images did not count, so three files still come.
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(0);
    stream(4);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 3; }));
    EXPECT_EQ(files(), numberedFiles("B", 3));
    EXPECT_EQ(frameSteps(folder.path(), numberedFiles("B", 3)), QList<int>({1, 1}));
    EXPECT_EQ(rig.record.skipped.last(), 4);
}

TEST_F(ZelAcqAutoSaveTest, MemoryBoundHoldsAndEverySkippedImageIsCounted)
{
    // Room for two copies: the one being written and one waiting.
    const qint64 limit = 2 * imageBytes;
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(limit);
    rig.control("call.delay OrvUtilSaveImageToFile 30");
    rig.engine->Producer()->enableAutoSave(true, 5, "M");
    // Images come faster than files are written, until the fifth is taken.
    for (int i = 0; i < 200 && autoSave()->QueuedCount() < 5; ++i) {
        stream(1);
        EXPECT_LE(ZelAcqThreadAutoSave::QueuedBytes(), limit);
    }
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 5; }));
    EXPECT_EQ(files(), numberedFiles("M", 5));
    // The first image always fits; after the fifth was taken nothing is
    // skipped: the frames between the first and last file are the skips.
    const QList<int> steps = frameSteps(folder.path(), numberedFiles("M", 5));
    ASSERT_EQ(steps.size(), 4);
    int frames = 0;
    for (int step : steps) {
        EXPECT_GE(step, 1) << "frame order";
        frames += step;
    }
    EXPECT_EQ(frames - 4, autoSave()->SkippedCount());
    const int skipped = autoSave()->SkippedCount();
    if (skipped > 0) {
        ASSERT_FALSE(rig.record.skipped.isEmpty());
        EXPECT_EQ(rig.record.skipped.last(), skipped);
    } else {
        EXPECT_TRUE(rig.record.skipped.isEmpty());
    }
}

TEST_F(ZelAcqAutoSaveTest, SwitchingOffEndsAfterTheWriteInProgressAndReleasesTheRest)
{
    rig.control("call.delay OrvUtilSaveImageToFile 300");
    rig.engine->Producer()->enableAutoSave(true, 100, "S");
    stream(10);
    EXPECT_EQ(autoSave()->QueuedCount(), 10);
    rig.engine->Producer()->enableAutoSave(false, 0, QString());
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning(); }));
    EXPECT_EQ(ZelAcqThreadAutoSave::QueuedBytes(), 0);
    const int written = files().size();
    EXPECT_LT(written, 10);
    EXPECT_EQ(frameSteps(folder.path(), files()).count(1), qMax(written - 1, 0));
    stream(2);
    spinFor(50);
    EXPECT_EQ(files().size(), written);
}
