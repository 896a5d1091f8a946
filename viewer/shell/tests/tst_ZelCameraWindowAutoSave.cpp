/*
 * Tests automatic saving from a camera window whose camera streams faster than its images are
 * written, using timing, a memory limit and injected write failures to make it so. Each test gets
 * a new session and a new temporary folder from init(). startSaving() then opens the window on
 * small Mono8 images, slows every file write by a set delay, starts the stream and ticks Auto Save
 * into that folder. streamImages() hands out frames one at a time. Results are read from the
 * progress bar's text, the files in the folder and the frame steps between those files. cleanup()
 * lifts any memory limit, closes everything and requires that no queued image bytes are left.
 */
#include "SimWindowRig.h"

#include "../../core/tests/AutoSaveFiles.h"

#include "ZelAcqEngine.h"
#include "ZelAcqThreadAutoSave.h"
#include "ZelAcqThreadProducer.h"
#include "ZelAppSettings.h"
#include "ZelCamera.h"
#include "ZelCameraDataStream.h"
#include "ZelCameraWindow.h"
#include "ZelDialogs.h"
#include "ZelFeatureManager.h"
#include "ZelPropertyWidget.h"

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

// A loaded machine (sanitizers, parallel builds) makes these waits longer,
// never a failure.
#undef QTRY_VERIFY
// Every QTRY_VERIFY and QTRY_COMPARE below polls for up to 30000 ms instead of QtTest's default.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

namespace {

const QString device = QStringLiteral("GEV-G1-0001");
// numberedFiles() builds the expected file names from this prefix, so it has to match what the
// writer names the files of this device.
const QString prefix = QStringLiteral("SIM-G1280M_GEV-G1-0001_");
// Used both to size the camera image and, in steps(), to read the RAW files back, so the two
// always agree.
constexpr int width = 320;
constexpr int height = 240;

} // namespace

// Automatic saving from a camera window whose camera streams faster than
// the image files are written.
class TestZelCameraWindowAutoSave : public QObject, protected CameraWindowRig<>
{
    Q_OBJECT

public:
    // In manual mode the tests produce frames themselves with stream.frame commands.
    TestZelCameraWindowAutoSave() : CameraWindowRig(Stream::Manual) {}

private slots:
    void initTestCase() { QVERIFY(setUpHome()); }
    void init()
    {
        QVERIFY(startSession());
        folder = std::make_unique<QTemporaryDir>();
        // Reset for each test, since each test connects a new counter to a new producer.
        produced = 0;
    }
    void cleanup()
    {
        // Some tests set a one-byte limit; 0 gives room again, as skippedImagesShowInTheProgress
        // also relies on, before the next test starts.
        ZelAcqThreadAutoSave::SetQueueMemoryLimit(0);
        QVERIFY(closeAll());
        // Any image still queued after everything is closed would show up here as a nonzero count.
        QCOMPARE(ZelAcqThreadAutoSave::QueuedBytes(), qint64(0));
    }

    void slowWriterSavesEveryImageInOrder();
    void skippedImagesShowInTheProgress();
    void imagesWaitingWhenStreamingEnds_data();
    void imagesWaitingWhenStreamingEnds();
    void aFailedWriteStopsTheSeriesAndSaysWhy();
    void aFailedWriteShowsOnlyTheGapsBetweenTheFiles();
    void aFolderThatTakesNoFileStartsNoSeries();
    void untickingTellsWhatWasDropped();
    void aLongProgressTextStaysOnOneLine();

private:
    // A streaming window on small Mono8 images of the moving ramp, saved as
    // RAW files by a writer that takes writeMs per file, count images.
    bool startSaving(int count, int writeMs, const QString& into = QString())
    {
        // Each step returns false on failure, so the caller's QVERIFY fails at the first setup
        // step that went wrong.
        if (!folder->isValid() || !openWindow(device))
            return false;
        ZelFeatureManager* remote = window->camera()->remoteDeviceFeatures;
        if (!remote->SetValueEnum("PixelFormat", "Mono8") || !remote->SetValue("Width", qint64(width))
            || !remote->SetValue("Height", qint64(height)))
            return false;
        // A ramp without noise or vignetting lets frameSteps() tell from each file how many frames
        // lie between it and the previous file.
        if (run("stream.pattern " + device + " Off noise=0 vignetting=0") != 0
            || run(QString("call.delay OrvUtilSaveImageToFile %1").arg(writeMs)) != 0)
            return false;
        ZelAppSettings::instance()->setValue("Settings", "AutoSaveFormat", "RAW");
        ZelCameraDataStream* stream = window->camera()->dataStream;
        // streamImages() waits on this counter to know that each image has reached the producer.
        connect(stream->Engine()->Producer(), &ZelAcqThreadProducer::imageProduced, this, [this] { ++produced; });
        emit window->propertyWidget()->startButtonClicked();
        // Automatic saving is only ticked once the stream runs.
        if (!stream->IsStarted())
            return false;
        // Set before ticking, because ticking starts the series with the box's current value.
        form().spinAutoSaveCount->setValue(count);
        ZelDialogs::Script dialogs;
        dialogs.answer(into.isEmpty() ? folder->path() : into);
        form().chkAutoSave->click();
        // Exactly one dialog is expected, the folder question; a second would mean an error
        // message.
        return dialogs.count() == 1 && form().chkAutoSave->isChecked();
    }
    // Images one at a time, each handed on by the producer (and so offered
    // to automatic saving) before the next is asked for.
    bool streamImages(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int before = produced;
            // One frame per command, so that no two images are ever in flight at once.
            if (run("stream.frame " + device + " 1") != 0)
                return false;
            // Waits for this frame to be handed on before the next one is requested; a frame that
            // never arrives fails after 30000 ms.
            if (!QTest::qWaitFor([&] { return produced > before; }, 30000))
                return false;
        }
        return true;
    }
    ZelPropertyWidget::Form form() const { return window->propertyWidget()->form(); }
    QString progress() const { return form().pbAutoSave->format(); }
    // The text fits the bar on one line.
    bool progressFits() const
    {
        const QProgressBar* bar = form().pbAutoSave;
        // True only when the bar is wider than the pixel width of its format text.
        return bar->width() > bar->fontMetrics().horizontalAdvance(bar->format());
    }
    QStringList files() const { return QDir(folder->path()).entryList(QDir::Files); }
    QList<int> steps(int files) const
    {
        // Distances in frames between consecutive numbered files: n files give n-1 steps, each 1
        // when no frame was lost between them, so 12 files give eleven 1s.
        return zeltest::frameSteps(folder->path(), zeltest::numberedFiles(prefix, files), width, height);
    }

    std::unique_ptr<QTemporaryDir> folder;
    int produced = 0;
};

void TestZelCameraWindowAutoSave::slowWriterSavesEveryImageInOrder()
{
    const int count = 12;
    QVERIFY(startSaving(count, 40));
    // Three images beyond the count, so that any file past the twelfth would show.
    QVERIFY(streamImages(count + 3));
    QTRY_COMPARE(form().pbAutoSave->value(), count);
    QCOMPARE(progress(), QString("12/12"));
    // Gives a late write time to appear before the files are counted.
    QTest::qWait(100); // no file beyond the count
    QCOMPARE(files().size(), count);
    QCOMPARE(steps(count), QList<int>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

void TestZelCameraWindowAutoSave::skippedImagesShowInTheProgress()
{
    QVERIFY(startSaving(3, 0));
    // No copy fits: the images are skipped, and the progress says so.
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(1);
    QVERIFY(streamImages(4));
    QTRY_COMPARE(progress(), QString("0/3 (4 skipped)"));
    QVERIFY(files().isEmpty());
    // Room again: the count is still reached, after the gap.
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(0);
    QVERIFY(streamImages(4));
    QTRY_COMPARE(progress(), QString("3/3 (4 skipped)"));
    QCOMPARE(files().size(), 3);
    // Two steps of 1: the four skipped images lie before the first file, not between the files.
    QCOMPARE(steps(3), QList<int>({1, 1}));

    // A new run counts afresh.
    form().chkAutoSave->click();
    ZelDialogs::Script dialogs;
    dialogs.answer(folder->path());
    form().chkAutoSave->click();
    QCOMPARE(progress(), QString());
    QVERIFY(streamImages(1));
    QTRY_COMPARE(progress(), QString("1/3"));
}

void TestZelCameraWindowAutoSave::imagesWaitingWhenStreamingEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("stop") << "stop";
    QTest::newRow("close") << "close";
    QTest::newRow("unplug") << "unplug";
}

// What was taken is written or released, and every file is whole.
void TestZelCameraWindowAutoSave::imagesWaitingWhenStreamingEnds()
{
    QFETCH(QString, end);
    const int taken = 8;
    // A count of 50 at 200 ms per file keeps most of the eight images queued when streaming ends,
    // which the next line checks.
    QVERIFY(startSaving(50, 200));
    QVERIFY(streamImages(taken));
    QVERIFY(ZelAcqThreadAutoSave::QueuedBytes() > 0);
    if (end == "stop") {
        // Streaming stops; saving goes on with what it took.
        emit window->propertyWidget()->stopButtonClicked();
        QVERIFY(!window->camera()->dataStream->IsStarted());
        QTRY_COMPARE(form().pbAutoSave->value(), taken);
        QCOMPARE(progress(), QString("8/50"));
        // All eight files exist and are consecutive frames.
        QCOMPARE(steps(taken), QList<int>({1, 1, 1, 1, 1, 1, 1}));
        return;
    }
    if (end == "close") {
        window->close();
    } else {
        QCOMPARE(run("device.unplug " + device), 0);
    }
    // Closing and unplugging alike end with the window gone.
    QTRY_VERIFY(window.isNull());
    // The viewer closes the camera with its window.
    session.closeCamera();
    // Once the camera is closed, every image that was taken is either written or released.
    QCOMPARE(ZelAcqThreadAutoSave::QueuedBytes(), qint64(0));
    const int written = files().size();
    QVERIFY(written <= taken);
    // However many files were written before the end, each follows the one before with a step of
    // 1; with no file at all, qMax makes the expected count 0.
    QCOMPARE(steps(written).count(1), qMax(written - 1, 0));
}

void TestZelCameraWindowAutoSave::aFailedWriteStopsTheSeriesAndSaysWhy()
{
    QVERIFY(startSaving(5, 0));
    // Makes a single write fail after two have been written, so the message reports 2 of 5.
    QCOMPARE(run("call.fail OrvUtilSaveImageToFile -1013 count=1 after=2"), 0);
    // Created after startSaving so that it counts only the failure message.
    ZelDialogs::Script dialogs;
    QVERIFY(streamImages(3));
    QTRY_COMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(dialogs.last().title, QString("Auto Save"));
    QCOMPARE(dialogs.last().text, QString("Auto Save stopped after 2 of 5 images: file could not be written (%1).")
                                      .arg(folder->path()));
    QCOMPARE(progress(), QString("2/5 stopped: file could not be written"));
    QVERIFY(!form().chkAutoSave->isChecked());
    QVERIFY(form().spinAutoSaveCount->isEnabled());
    QTRY_VERIFY(progressFits());
    // Nothing further is written, and no file is left half done.
    QVERIFY(streamImages(2));
    QTest::qWait(50);
    // Exactly the first two files remain, with nothing after them.
    QCOMPARE(files(), zeltest::numberedFiles(prefix, 2));
    QCOMPARE(dialogs.count(), 1);
}

void TestZelCameraWindowAutoSave::aFailedWriteShowsOnlyTheGapsBetweenTheFiles()
{
    // Slow enough that every image is taken while the first files are written.
    QVERIFY(startSaving(20, 400));
    // The fourth write fails, so exactly three files are expected.
    QCOMPARE(run("call.fail OrvUtilSaveImageToFile -1013 count=1 after=3"), 0);
    ZelDialogs::Script dialogs;
    // The stream loses frames before the fourth image, between it and the
    // later ones, and after them.
    for (int lost : {0, 1, 2, 3, 4, 5}) {
        const int before = produced;
        if (lost > 0)
            QCOMPARE(run(QString("stream.drop %1 %2").arg(device).arg(lost)), 0);
        QCOMPARE(run(QString("stream.frame %1 %2").arg(device).arg(lost + 1)), 0);
        QVERIFY(QTest::qWaitFor([&] { return produced > before; }, 30000));
    }
    // No message yet: at 400 ms per file the failing write is still ahead when the last image
    // arrives.
    QCOMPARE(dialogs.count(), 0);
    QTRY_COMPARE(dialogs.count(), 1);
    QCOMPARE(files(), zeltest::numberedFiles(prefix, 3));
    int missing = 0;
    for (int step : steps(3))
        missing += step - 1;
    // Only the frames lost between the first and third file count, 1 + 2; losses before the first
    // file and after the failure do not.
    QCOMPARE(missing, 1 + 2);
    // The skipped figure in the text equals the gaps seen between the files.
    QCOMPARE(progress(), QString("3/20 (%1 skipped) stopped: file could not be written").arg(missing));
}

void TestZelCameraWindowAutoSave::aFolderThatTakesNoFileStartsNoSeries()
{
    zeltest::ScratchMount readOnly(4096, true);
    QString target = readOnly.path();
    // Without a mount, a folder with owner read and execute bits only stands in; root ignores
    // those bits, hence the skip.
    if (!readOnly.isMounted()) {
        if (geteuid() == 0)
            QSKIP("no right to mount, and the owner's bits do not bind root");
        target = folder->path() + "/locked";
        QVERIFY(QDir().mkpath(target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // An earlier series that failed leaves its text, which the refused
    // start replaces.
    QVERIFY(startSaving(5, 0));
    QCOMPARE(run("call.fail OrvUtilSaveImageToFile -1013 count=1 after=2"), 0);
    {
        ZelDialogs::Script failed;
        QVERIFY(streamImages(3));
        QTRY_COMPARE(failed.count(), 1);
    }
    QCOMPARE(progress(), QString("2/5 stopped: file could not be written"));
    form().spinAutoSaveCount->setValue(20);
    ZelDialogs::Script dialogs;
    dialogs.answer(target);
    form().chkAutoSave->click();
    // Two dialogs: the folder question and the refusal.
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(dialogs.last().text, QString("Auto Save cannot start: folder cannot be written (%1).").arg(target));
    QCOMPARE(progress(), QString("0/20 stopped: folder cannot be written"));
    QVERIFY(!form().chkAutoSave->isChecked());
    QVERIFY(form().spinAutoSaveCount->isEnabled());
    // A refused start leaves the auto-save thread not running.
    QVERIFY(!window->camera()->dataStream->Engine()->Producer()->autoSaveThread()->isRunning());
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestZelCameraWindowAutoSave::untickingTellsWhatWasDropped()
{
    const int taken = 8;
    QVERIFY(startSaving(50, 200));
    QVERIFY(streamImages(taken));
    // Unticked while images are still queued at 200 ms per file.
    form().chkAutoSave->click();
    QVERIFY(!form().chkAutoSave->isChecked());
    ZelAcqThreadAutoSave* thread = window->camera()->dataStream->Engine()->Producer()->autoSaveThread();
    QTRY_VERIFY(!thread->isRunning());
    const int written = files().size();
    QVERIFY(written < taken);
    // Every image taken but not written is counted as dropped: taken - written.
    QTRY_COMPARE(progress(), QString("%1/50 (%2 dropped)").arg(written).arg(taken - written));
    // After the thread stops, no image memory stays mapped.
    QCOMPARE(ZelAcqThreadAutoSave::MappedBytes(), qint64(0));
}

void TestZelCameraWindowAutoSave::aLongProgressTextStaysOnOneLine()
{
    // A four-digit count and a skipped count make the widest progress text in these tests.
    QVERIFY(startSaving(1500, 0));
    ZelAcqThreadAutoSave::SetQueueMemoryLimit(1);
    QVERIFY(streamImages(3));
    QTRY_COMPARE(progress(), QString("0/1500 (3 skipped)"));
    QTRY_VERIFY(progressFits());
}

QTEST_MAIN(TestZelCameraWindowAutoSave)
#include "tst_ZelCameraWindowAutoSave.moc"
