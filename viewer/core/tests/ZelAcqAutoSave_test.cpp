/*
 * Tests automatic saving of image series end to end against the simulated camera. Each test
 * enables a series on the engine's producer, feeds it images one at a time, then checks the files,
 * the signals the rig recorded and the saver's counters. The fixture points the save folder at a
 * per-test temporary folder, selects RAW, sets 320 x 240 images showing a noise-free moving ramp,
 * and runs the stream in manual mode, so a frame exists only when a test asks for one. The order
 * of files and the gaps between them are read from the ramp's position through frameSteps.
 * TearDown requires the saver's process-wide byte counters to be back at zero.
 */
#include "AcqTestRig.h"
#include "AutoSaveFiles.h"

#include "ZelAcqThreadAutoSave.h"
#include "ZelAppSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <iterator>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Members are built in declaration order: the temporary folder exists before the rig opens the
// camera, and the rig is destroyed before the folder is removed.
class ZelAcqAutoSaveTest : public ::testing::Test
{
protected:
    // Runs once per suite; it sets up the application object and a temporary home, so
    // ZelAppSettings writes there and not to the user's own settings.
    static void SetUpTestSuite() { prepareAcqTestProcess("core_ZelAcqAutoSave_test"); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Set before any series starts, since a series reads its folder and format when it is
        // enabled (see ASeriesKeepsItsFolderAndFormat).
        ZelAppSettings::instance()->setValue("Directory", "SaveImageDir", folder.path());
        ZelAppSettings::instance()->setValue("Settings", "AutoSaveFormat", "RAW");
        rig.smallImages();
        // In manual mode the stream makes frames only on request, so tests can count delivered
        // frames exactly.
        rig.stream("manual", "on");
        // The moving ramp, the same in every frame but for its position.
        rig.stream("pattern", "Off noise=0 vignetting=0");
        ASSERT_TRUE(rig.start());
    }
    void TearDown() override
    {
        // Acquisition stops before saving is switched off, and the wait for the writer to end
        // comes before the counters are read, so no image is still in flight.
        rig.engine->Stop();
        rig.engine->Producer()->enableAutoSave(false, 0, QString());
        rig.engine->Producer()->autoSaveThread()->waitForEnd();
        // 0 removes the bound, the state the next test expects; QueuedBytes and MappedBytes are
        // static, so their totals span every series in the process.
        ZelAcqThreadAutoSave::SetQueueMemoryLimit(0);
        EXPECT_EQ(ZelAcqThreadAutoSave::QueuedBytes(), 0) << "every copy released";
        EXPECT_EQ(ZelAcqThreadAutoSave::MappedBytes(), 0) << "every block given back";
    }

    // Sorted by name, so "P10" would come before "P2"; the series here stay under ten files, which
    // keeps name order the same as numbering.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    ZelAcqThreadAutoSave* autoSave() const { return rig.engine->Producer()->autoSaveThread(); }
    // Streams n images one by one, each handed on by the producer (and so
    // offered to automatic saving) before the next.
    void stream(int n)
    {
        // Waiting both for the stream to reach delivered and for produced to catch up ensures each
        // image has been offered to saving before the next frame is requested.
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(rig.frames(1, ++delivered));
            ASSERT_TRUE(spinUntil([&] { return quint64(rig.record.produced) >= delivered; }));
        }
    }

    QTemporaryDir folder;
    AcqRig rig{"GEV-G1-0001"};
    // Running count of delivered frames; it and rig.record.produced must stay in step for stream()
    // to wait correctly.
    uint64_t delivered = 0;
};

QByteArray contents(const QString& path)
{
    // A file that cannot be read comes back empty, so a missing file fails the comparisons instead
    // of stopping the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mono8 at 320 x 240, one byte a pixel: 76800 bytes, the size of each RAW file.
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
    // Saved reports are queued to this thread and can arrive after the writer stops, so the test
    // waits for both conditions.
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

// The file size limit of the process for one test: a file written beyond
// it is cut, and the write that crosses it fails (EFBIG).
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored, so crossing the limit makes the write fail with EFBIG instead of ending
    // the process. Only the soft limit changes, and isSet is false when setrlimit refuses.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previousHandler);
    }
    bool isSet() const { return set; }

private:
    rlimit saved{};
    sighandler_t previousHandler = SIG_DFL;
    bool set = false;
};

TEST_F(ZelAcqAutoSaveTest, TheFirstFailedWriteEndsTheSeriesAndSaysWhy)
{
    struct Case {
        const char* name;
        int whole;          // files written before the failure
        const char* reason; // as reported
    };
    // whole counts the images that succeed; stream(whole + 1) below offers exactly one more, the
    // one whose write fails.
    const Case cases[] = {
        {"writer fails on the third file", 2, "file could not be written"},
        {"file cut by the size limit", 0, "file could not be written"},
        {"full disk", 2, "disk full"},
        {"read-only folder", 0, "folder cannot be written"},
        {"folder gone", 0, "folder not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Room for the whole files and part of the next one.
        std::unique_ptr<zeltest::ScratchMount> mount;
        std::unique_ptr<FileSizeLimit> limit;
        // Each case gets its own subfolder, named by its index, so files from one case never count
        // toward the next.
        QString target = folder.path() + "/" + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(target));
        if (name == "full disk" || name == "read-only folder") {
            // Full disk: a tmpfs of imageBytes * 5 / 2 = 192000 bytes holds two files and half of
            // a third. Read-only: a 4096-byte tmpfs mounted read-only.
            mount = std::make_unique<zeltest::ScratchMount>(name == "full disk" ? qint64(imageBytes) * 5 / 2 : 4096,
                                                   name == "read-only folder");
            if (!mount->isMounted()) {
                // Without the right to mount, a folder without write permission
                // stands in for the read-only one (the owner's bits bind all but root).
                if (name != "read-only folder" || geteuid() == 0)
                    continue;
                QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            } else {
                target = mount->path();
            }
        }
        ZelAppSettings::instance()->setValue("Directory", "SaveImageDir", target);
        if (name == "writer fails on the third file")
            rig.control("call.fail OrvUtilSaveImageToFile -1013 count=1 after=2");
        if (name == "file cut by the size limit") {
            // Half an image, 38400 bytes, so even the first file is cut and no whole file is
            // written.
            limit = std::make_unique<FileSizeLimit>(imageBytes / 2);
            ASSERT_TRUE(limit->isSet());
        }
        rig.record.failures.clear();
        rig.record.saved = 0;
        rig.engine->Producer()->enableAutoSave(true, 5, "F");
        // Removed after the series has taken the folder, so the first write finds it gone.
        if (name == "folder gone") {
            ASSERT_TRUE(QDir(target).removeRecursively());
        }
        stream(c.whole + 1);
        ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && !rig.record.failures.isEmpty(); }));
        // Lifted as soon as the failure is seen, which also puts back the earlier SIGXFSZ handler.
        limit.reset();
        // Later images are not taken: the series has ended.
        stream(2);
        spinFor(20);
        EXPECT_EQ(rig.record.failures, QStringList({QString(c.reason) + "|" + target}));
        EXPECT_EQ(rig.record.saved, c.whole);
        EXPECT_EQ(autoSave()->SavedCount(), c.whole);
        EXPECT_EQ(autoSave()->DroppedCount(), 0);
        const QStringList written = QDir(target).entryList(QDir::Files, QDir::Name);
        // The failed write leaves no partial file behind; only the whole files remain.
        EXPECT_EQ(written, numberedFiles("F", c.whole)) << "no cut or empty file";
        for (const QString& file : written)
            EXPECT_EQ(contents(target + "/" + file).size(), imageBytes) << file.toStdString();
        EXPECT_EQ(ZelAcqThreadAutoSave::QueuedBytes(), 0);
        EXPECT_EQ(ZelAcqThreadAutoSave::MappedBytes(), 0) << "the series' memory given back";
        rig.control("fault.clear");
        // Gives write permission back, so the read-only fallback folder can be removed with the
        // rest.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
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
    // With no memory bound, a slow writer queues images rather than skipping them.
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
    // A step of n between two files means n - 1 skipped images: steps {1, 3, 1, 2} sum to 7, and 7
    // - 4 = 3 skipped.
    EXPECT_EQ(frames - 4, autoSave()->SkippedCount());
    const int skipped = autoSave()->SkippedCount();
    // A report is sent only when something was skipped, so none is expected otherwise.
    if (skipped > 0) {
        ASSERT_FALSE(rig.record.skipped.isEmpty());
        EXPECT_EQ(rig.record.skipped.last(), skipped);
    } else {
        EXPECT_TRUE(rig.record.skipped.isEmpty());
    }
}

TEST_F(ZelAcqAutoSaveTest, SwitchingOffEndsAfterTheWriteInProgressAndReleasesTheRest)
{
    // 300 ms per file with a count of 100: all ten images are queued while the first file is still
    // being written.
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
    // What was taken and not written is told.
    EXPECT_EQ(autoSave()->DroppedCount(), 10 - written);
    ASSERT_TRUE(spinUntil([&] { return !rig.record.dropped.isEmpty(); }));
    EXPECT_EQ(rig.record.dropped, QList<int>({10 - written}));
    EXPECT_EQ(ZelAcqThreadAutoSave::MappedBytes(), 0);
    stream(2);
    spinFor(50);
    EXPECT_EQ(files().size(), written);
}

TEST_F(ZelAcqAutoSaveTest, FramesTheStreamLostAreSkippedAsTheFilesShow)
{
    rig.engine->Producer()->enableAutoSave(true, 8, "L");
    stream(2);
    // The producer holds still after the next image: the stream runs out of
    // queued buffers and loses frames.
    rig.engine->Pause();
    // This image is still produced; after it the producer holds, so the frames requested next pile
    // up in the stream or are lost.
    stream(1);
    const ORV_DS_INFO before = rig.info();
    rig.stream("frame", "10");
    ASSERT_TRUE(spinUntil([&] {
        const ORV_DS_INFO now = rig.info();
        // Waits until all ten requested frames are accounted for as either delivered or lost.
        return now.deliveredFrameCount + now.lostFrameCount >= before.deliveredFrameCount + before.lostFrameCount + 10;
    }));
    const quint64 lost = rig.info().lostFrameCount - before.lostFrameCount;
    ASSERT_GT(lost, 0u);
    // Resynchronised with the stream, because these frames did not pass through stream().
    delivered = rig.info().deliveredFrameCount;
    const int producedBefore = rig.record.produced;
    // Frames delivered during the pause that the producer still has to take after Continue.
    const quint64 waiting = delivered - before.deliveredFrameCount;
    rig.engine->Continue();
    ASSERT_TRUE(spinUntil([&] { return quint64(rig.record.produced) >= producedBefore + waiting; }));
    while (autoSave()->QueuedCount() < 8)
        stream(1);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 8; }));

    const QList<int> steps = frameSteps(folder.path(), numberedFiles("L", 8));
    ASSERT_EQ(steps.size(), 7);
    int missing = 0;
    for (int step : steps) {
        ASSERT_GE(step, 1) << "frame order";
        missing += step - 1;
    }
    // Each step of n leaves n - 1 frames missing between two files; nothing was skipped for memory
    // here, so the total equals the frames the stream lost.
    EXPECT_EQ(quint64(missing), lost) << "the files miss what the stream lost";
    EXPECT_EQ(autoSave()->SkippedCount(), missing);
    ASSERT_FALSE(rig.record.skipped.isEmpty());
    EXPECT_EQ(rig.record.skipped.last(), missing);
}

TEST_F(ZelAcqAutoSaveTest, ASeriesEndedEarlyCountsOnlyTheGapsBetweenItsFiles)
{
    struct Case {
        const char* name;
        bool failFourthFile; // else switched off while images wait
    };
    const Case cases[] = {
        {"writer fails on the fourth file", true},
        {"switched off while images wait", false},
    };
    // Frames the stream loses before each image offered: gaps before the
    // fourth image, between it and later ones, and after it.
    const int lostBefore[] = {0, 1, 2, 3, 4, 5};
    // Six images, each preceded by lostBefore[i] lost frames.
    const int images = int(std::size(lostBefore));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder.path() + "/" + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(target));
        ZelAppSettings::instance()->setValue("Directory", "SaveImageDir", target);
        // Slow enough that every image is taken while the first files are written.
        rig.control("call.delay OrvUtilSaveImageToFile 400");
        if (c.failFourthFile)
            rig.control("call.fail OrvUtilSaveImageToFile -1013 count=1 after=3");
        rig.record.skipped.clear();
        rig.record.failures.clear();
        rig.engine->Producer()->enableAutoSave(true, 20, "G");
        for (int lost : lostBefore) {
            if (lost > 0)
                rig.stream("drop", std::to_string(lost));
            ASSERT_TRUE(rig.frames(lost + 1, ++delivered));
            ASSERT_TRUE(spinUntil([&] { return quint64(rig.record.produced) >= delivered; }));
        }
        ASSERT_EQ(autoSave()->QueuedCount(), images);
        // Frames lost before images 1 to 5: 1 + 2 + 3 + 4 + 5 = 15 skipped while queued.
        ASSERT_EQ(autoSave()->SkippedCount(), 1 + 2 + 3 + 4 + 5);
        ASSERT_TRUE(rig.record.failures.isEmpty()) << "every image taken before the fourth file";
        if (!c.failFourthFile)
            rig.engine->Producer()->enableAutoSave(false, 0, QString());
        ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning(); }));
        spinFor(20); // the last reports

        const QStringList written = QDir(target).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(written, numberedFiles("G", written.size()));
        if (c.failFourthFile) {
            EXPECT_EQ(written.size(), 3);
            EXPECT_EQ(rig.record.failures.size(), 1);
        } else {
            EXPECT_LT(written.size(), images);
            EXPECT_EQ(autoSave()->DroppedCount(), images - written.size());
        }
        int missing = 0;
        for (int step : frameSteps(target, written)) {
            ASSERT_GE(step, 1) << "frame order";
            missing += step - 1;
        }
        // When the fourth file fails, G0 to G2 come from the images after 0, 1 and 2 lost frames;
        // the steps are 2 and 3, so missing is 3, not 15.
        EXPECT_EQ(autoSave()->SkippedCount(), missing) << "the gaps between the files written";
        const int shown = rig.record.skipped.isEmpty() ? 0 : rig.record.skipped.last();
        EXPECT_EQ(shown, missing) << "the last skipped total reported";
        rig.control("fault.clear");
    }
}

TEST_F(ZelAcqAutoSaveTest, ASeriesKeepsItsFolderAndFormat)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    rig.engine->Producer()->enableAutoSave(true, 4, "K");
    stream(2);
    // Another window's choice, or the menu, mid-series.
    ZelAppSettings::instance()->setValue("Directory", "SaveImageDir", other.path());
    ZelAppSettings::instance()->setValue("Settings", "AutoSaveFormat", "BMP");
    stream(2);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 4; }));
    EXPECT_EQ(files(), numberedFiles("K", 4));
    // Folder() and Format() report the series' own settings, not the current ones.
    EXPECT_EQ(autoSave()->Folder(), folder.path());
    EXPECT_EQ(autoSave()->Format(), QString("RAW"));
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::Files).isEmpty());

    // The next series takes the folder and format set now.
    rig.engine->Producer()->enableAutoSave(true, 1, "K");
    stream(1);
    ASSERT_TRUE(spinUntil([&] { return !autoSave()->isRunning() && rig.record.saved >= 5; }));
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList({"K0.BMP"}));
    EXPECT_EQ(files().size(), 4);
}
