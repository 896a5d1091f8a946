/*
 * Drives ZelCameraWindow end to end against a simulated camera world with Qt Test. Each test
 * starts a fresh world in init, opens a camera through its own ZelCameraManager and builds a
 * window on it. It then acts the way the operator would, by emitting the property panel's signals,
 * and steers the cameras with text commands through run(). Checks read the status bar texts, the
 * panel's button states, the stream's state and the dialog requests that a ZelDialogs::Script
 * records. cleanup has to delete the window before it closes the cameras it uses, and it resets
 * the world last.
 */
#include "../../core/tests/TestHome.h"
#include "../../core/tests/ZelSimSdk.h"

#include "ZelAppSettings.h"
#include "ZelCamera.h"
#include "ZelCameraDataStream.h"
#include "ZelCameraManager.h"
#include "ZelCameraWindow.h"
#include "ZelDialogs.h"
#include "ZelFeatureManager.h"
#include "ZelFeatureTreeModel.h"
#include "ZelFeatureTreeWidget.h"
#include "ZelImageViewWidget.h"
#include "ZelPropertyWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using zeltest::SimWorldSdk;

// A loaded machine (sanitizers, parallel builds) makes these waits longer,
// never a failure.
#undef QTRY_VERIFY
// Every QTRY_VERIFY in this file polls for up to 30 s instead of Qt Test's default 5 s, so a slow
// run waits longer rather than failing.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#undef QTRY_COMPARE
// Same longer timeout for QTRY_COMPARE.
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

namespace {

// Indexes into statusTexts(), statusLabels() and longestStatusTexts(), in the order the window
// lays out its labels, from ImageId = 0 to Zoom = 8, which makes nine entries.
enum StatusLabel { ImageId, ImageLost, Timestamp, X, Y, PixelValue, FrameRate, DataRate, Zoom };

// Counts the recorded dialogs whose text matches exactly. This lets a test prove that a notice
// came once even when several paths could raise it.
int countMessages(const ZelDialogs::Script& script, const QString& text)
{
    int n = 0;
    for (const ZelDialogs::Request& request : script.requests())
        n += request.text == text ? 1 : 0;
    return n;
}

// Compared verbatim, markup included, with the disconnect notice's text.
const QString disconnectedText = QStringLiteral("<p align='center'>Camera Disconnected!<br>");

} // namespace

// Every private slot below is run as a test. The private members give each test a window, the
// managers that opened its camera, and the world.
class TestZelCameraWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. home is a temporary directory that lasts for the whole run.
    void initTestCase()
    {
        QVERIFY(useTestHome(home));
    }
    // Runs before each test function and before each of its data rows, so no test sees another's
    // simulated state.
    void init() { QVERIFY(zeltest::startWorld(sdk)); }
    // The order matters. The window goes first; delete on a null QPointer does nothing if it
    // already deleted itself. Then the check that no busy cursor was left set. Then each camera is
    // closed by the manager that opened it, the managers are released, and the world is dropped
    // last so it outlives everything that used it.
    void cleanup()
    {
        delete window;
        QVERIFY(!QApplication::overrideCursor());
        // keys and managers are filled together under the same device ID, so value() finds the
        // manager for every stored key.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            managers.value(it.key())->CloseCamera(it.value());
        keys.clear();
        managers.clear();
        sdk.reset();
    }

    void liveImagesAndStatusBar_data();
    void liveImagesAndStatusBar();
    void constructionProbes();
    void statusLabelsHoldTheirLongestTexts();
    void snapTwice();
    void snapWithoutImageLeavesPanelAndStreamInAgreement();
    void refusedStartIsAFailure();
    void disconnectWhileStreaming();
    void disconnectDuringSnap();
    void eventsThatAreNoDisconnectKeepTheWindow();
    void readOnlyWindow();
    void refreshWhileStreamingKeepsTheLock();
    void refreshWhenStoppedRestoresTheLock();
    void aRowTheStreamLocksIsDrawnLockedOnlyWhileItRuns();
    void waitsWithoutAnImageAreNoFault_data();
    void waitsWithoutAnImageAreNoFault();
    void streamErrorIsReportedOncePerStart();
    void ratesShowWhenImagesStop();
    void lossCountOfACameraWithoutLossCounters();
    void lossWhileADialogIsOpenWaitsForIt_data();
    void lossWhileADialogIsOpenWaitsForIt();
    void closeWhileADialogIsOpenEndsAfterIt();

private:
    // One manager per camera, bound to the system index of the given producer file. Only a
    // successful open is recorded, so cleanup closes exactly the cameras that opened.
    ZelCamera* open(const QString& producer, const QString& deviceId, int access = ORV_ACCESS_MODE_CONTROL)
    {
        auto manager = std::make_shared<ZelCameraManager>(SimWorldSdk::systemIndex(producer));
        QString key;
        ZelCamera* camera = zeltest::openCamera(*manager, deviceId, access, &key);
        if (camera) {
            managers[deviceId] = manager;
            keys[deviceId] = key;
        }
        return camera;
    }
    // A window on a camera that streams only on request.
    ZelCameraWindow* openWindow(const QString& deviceId, const QString& producer = "orv_gev_tl.cti",
                                int access = ORV_ACCESS_MODE_CONTROL)
    {
        // A failed open returns null, and the caller's QVERIFY stops the test.
        ZelCamera* camera = open(producer, deviceId, access);
        if (!camera)
            return nullptr;
        // Manual streaming is switched on before the window exists, so no image arrives until a
        // test asks for one or switches it off.
        sdk->control.run(("stream.manual " + deviceId + " on").toStdString());
        // Kept in a QPointer, which becomes null once the window deletes itself; the disconnect
        // tests wait on that.
        window = new ZelCameraWindow(camera, access);
        window->show();
        return window;
    }
    // Images on request only: a triggered camera, whose waits are no fault.
    void triggered() { QVERIFY(window->camera()->remoteDeviceFeatures->SetValueEnum("TriggerMode", "On")); }
    // Returns the control command's result; the tests treat 0 as accepted.
    int run(const QString& command) { return sdk->control.run(command.toStdString()); }
    // Reads one status label's current text by its StatusLabel index.
    QString status(StatusLabel label) const { return window->statusTexts().at(label); }
    // Returns a copy of the panel's Form, which holds pointers to the live widgets, so the checks
    // see their current state.
    ZelPropertyWidget::Form form() const { return window->propertyWidget()->form(); }
    ZelCameraDataStream* stream() const { return window->camera()->dataStream; }

    QTemporaryDir home;
    std::unique_ptr<SimWorldSdk> sdk;
    QMap<QString, std::shared_ptr<ZelCameraManager>> managers;
    QMap<QString, QString> keys;
    QPointer<ZelCameraWindow> window;
};

// pixelPrefix is how the pixel-value label starts for a mono camera and for a colour one.
void TestZelCameraWindow::liveImagesAndStatusBar_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pixelPrefix");
    QTest::newRow("mono") << "GEV-G1-0001" << "SIM-G1280M - 0001 - SIM mono series rev B" << "Mono: ";
    QTest::newRow("colour") << "GEV-G2-0002" << "SIM-G1280C - 0002 - SIM colour series" << "RGB: R=";
}

void TestZelCameraWindow::liveImagesAndStatusBar()
{
    QFETCH(QString, deviceId);
    QFETCH(QString, title);
    QFETCH(QString, pixelPrefix);
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow(deviceId));
    QCOMPARE(window->windowTitle(), title);
    QStringList initial = window->statusTexts();
    // Removed from the highest index down so the lower indices stay valid. Removing PixelValue
    // (5), then Y (4), then X (3) leaves ImageId, ImageLost, Timestamp, FrameRate, DataRate and
    // Zoom.
    initial.removeAt(PixelValue); // the cursor may already rest on the view
    initial.removeAt(Y);
    initial.removeAt(X);
    QCOMPARE(initial, QStringList({"Image ID: ", "Image Lost: ", "Timestamp: ", "Camera FPS: ", "Data Rate(MB/s)",
                                   "Zoom: 100%"}));
    // Triggered mode, so only the stream.frame commands below produce images.
    triggered();

    emit window->propertyWidget()->startButtonClicked();
    QVERIFY(stream()->IsStarted());
    QVERIFY(!form().toolBtnStart->isEnabled());
    QVERIFY(form().toolBtnStop->isEnabled());
    // Save stays disabled until an image has been shown.
    QVERIFY(!form().toolBtnSave->isEnabled());

    // Three images on request.
    QCOMPARE(run("stream.frame " + deviceId + " 3"), 0);
    QTRY_VERIFY(status(ImageId) != "Image ID: ");
    // mid(10) skips "Image ID: ", which is ten characters, leaving the number.
    QVERIFY(status(ImageId).mid(10).toULongLong() > 0);
    // Lets the rest of the three images land before the shown ID is remembered, so late arrivals
    // cannot change it after the stop.
    QTest::qWait(300);
    const QString shownId = status(ImageId);
    QVERIFY(status(Timestamp).startsWith("Timestamp: "));
    // mid(11) skips "Timestamp: ", which is eleven characters.
    QVERIFY(status(Timestamp).mid(11).toULongLong() > 0);
    QVERIFY(form().toolBtnSave->isEnabled());

    // Emitted straight from the image view, as if the cursor had moved to pixel (2, 3).
    emit window->imageView()->cursorPosChange(QPoint(2, 3));
    QCOMPARE(status(X), QString("X: 2"));
    QCOMPARE(status(Y), QString("Y: 3"));
    QVERIFY2(status(PixelValue).startsWith(pixelPrefix), qPrintable(status(PixelValue)));
    // Beyond the image: X and Y follow, the value stays.
    const QString value = status(PixelValue);
    emit window->imageView()->cursorPosChange(QPoint(5000, 3));
    QCOMPARE(status(X), QString("X: 5000"));
    QCOMPARE(status(PixelValue), value);
    // (-1, -1) clears the X label and the pixel value together.
    emit window->imageView()->cursorPosChange(QPoint(-1, -1));
    QCOMPARE(status(X), QString());
    QCOMPARE(status(PixelValue), QString());

    emit window->imageView()->zoomEvent(125.0);
    // The zoom is shown with two decimals, so 125.0 reads "125.00%".
    QCOMPARE(status(Zoom), QString("Zoom: 125.00%"));

    emit window->propertyWidget()->stopButtonClicked();
    QVERIFY(!stream()->IsStarted());
    QVERIFY(form().toolBtnStart->isEnabled());
    QVERIFY(!form().toolBtnStop->isEnabled());
    // Images requested after the stop never show.
    run("stream.frame " + deviceId + " 2");
    QTest::qWait(200);
    QCOMPARE(status(ImageId), shownId);
    // The last image survives the stop for the readout.
    emit window->imageView()->cursorPosChange(QPoint(2, 3));
    // The same pixel gives the same value as before the stop, so the last image is still used for
    // the readout.
    QCOMPARE(status(PixelValue), value);
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

// The probes reflect the capabilities the simulated GEV-G1-0001 reports. The image view is the
// central widget, and the panel sits in a floatable dock.
void TestZelCameraWindow::constructionProbes()
{
    QVERIFY(openWindow("GEV-G1-0001"));
    QVERIFY(!window->isReadOnly());
    QVERIFY(window->isBigEndian());
    QVERIFY(window->isDefectPixelCorrectionSupported());
    QVERIFY(!window->isRegisterMode());
    QVERIFY(window->isNUShadingSupported());
    QVERIFY(window->isFileAccessSupported());
    QVERIFY(!window->isColorCorrectionAvailable());
    QCOMPARE(window->centralWidget(), window->imageView());
    QCOMPARE(window->dock()->objectName(), QString("dockWidget"));
    QVERIFY(window->dock()->features() & QDockWidget::DockWidgetFloatable);
}

void TestZelCameraWindow::statusLabelsHoldTheirLongestTexts()
{
    QVERIFY(openWindow("GEV-G2-0002"));
    // The label list and the longest texts must be the same length and in the same order.
    const QList<QLabel*> labels = window->statusLabels();
    const QStringList longest = ZelCameraWindow::longestStatusTexts();
    QCOMPARE(labels.size(), longest.size());
    QVERIFY(longest.contains("RGB: R=255 G=255 B=255"));
    QVERIFY(longest.contains("Camera FPS: 9999.9"));
    QVERIFY(longest.contains("Data Rate(MB/s): 9999.9999"));
    // A minimum width for each label, in StatusLabel order. Timestamp needs 230 and X and Y need
    // 60 each. Each label must meet both its fixed minimum and the width its longest text takes in
    // the label's font.
    const QList<int> partWidths = {120, 120, 230, 60, 60, 140, 120, 200, 120};
    for (int i = 0; i < labels.size(); ++i) {
        const QLabel* label = labels.at(i);
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(longest.at(i)), qPrintable(longest.at(i)));
        QVERIFY2(label->width() >= partWidths.at(i), qPrintable(longest.at(i)));
    }
}

void TestZelCameraWindow::snapTwice()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // Free running, so the snap gets an image without a request.
    run("stream.manual GEV-G1-0001 off");
    emit window->propertyWidget()->snapButtonClicked();
    QVERIFY(stream()->IsStarted());
    QTRY_VERIFY(status(ImageId) != "Image ID: ");
    const QString first = status(ImageId);
    // One image gives no frame or data rate.
    QTest::qWait(100);
    // The frame and data rate labels stay at their bare captions while only one image has come.
    QCOMPARE(status(FrameRate), QString("Camera FPS: "));
    QCOMPARE(status(DataRate), QString("Data Rate(MB/s)"));
    // After a snap both Start and Stop are enabled, which is the panel's state 2.
    QVERIFY(form().toolBtnStart->isEnabled());
    QVERIFY(form().toolBtnStop->isEnabled());
    emit window->propertyWidget()->snapButtonClicked();
    QTRY_VERIFY(status(ImageId) != first);
    // The second snap shows a numerically later image ID.
    QVERIFY(status(ImageId).mid(10).toULongLong() > first.mid(10).toULongLong());
    QCOMPARE(dialogs.count(), 0);
    // A start after a snap only starts the camera; stop tears the stream down.
    emit window->propertyWidget()->startButtonClicked();
    QVERIFY(!form().toolBtnStart->isEnabled());
    emit window->propertyWidget()->stopButtonClicked();
    QVERIFY(!stream()->IsStarted());
    QVERIFY(!QApplication::overrideCursor());
}

void TestZelCameraWindow::snapWithoutImageLeavesPanelAndStreamInAgreement()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // The stream stalls, so the snap gets no image.
    run("stream.stall GEV-G1-0001 on");
    emit window->propertyWidget()->snapButtonClicked();
    // Checked straight after the emit, with no polling.
    QCOMPARE(status(ImageId), QString("Image ID: "));
    // The snap started the stream for nothing: it is stopped again, and the
    // panel says so.
    QVERIFY(!stream()->IsStarted());
    QVERIFY(form().toolBtnStart->isEnabled());
    QVERIFY(!form().toolBtnStop->isEnabled());
    QCOMPARE(dialogs.count(), 0);
}

void TestZelCameraWindow::refusedStartIsAFailure()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // The camera's AcquisitionStart command fails on every call, so the start is refused.
    QCOMPARE(run("feature.fail remote:GEV-G1-0001 AcquisitionStart execute -1013 always"), 0);
    emit window->propertyWidget()->startButtonClicked();
    QCOMPARE(dialogs.count(), 1);
    // One critical message with an empty title. Start stays enabled and Stop disabled, and the
    // busy cursor is gone.
    QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(dialogs.last().text, QString("StartAcquisition failed!"));
    QCOMPARE(dialogs.last().title, QString());
    QVERIFY(form().toolBtnStart->isEnabled());
    QVERIFY(!form().toolBtnStop->isEnabled());
    QVERIFY(!QApplication::overrideCursor());

    // The stream itself refuses: same message, no connections left behind.
    emit window->propertyWidget()->stopButtonClicked();
    // fault.clear removes the feature failure, so the second start reaches the stream call that
    // now fails.
    QCOMPARE(run("fault.clear"), 0);
    QCOMPARE(run("call.fail OrvStreamAcquisitionStart -1013 always"), 0);
    emit window->propertyWidget()->startButtonClicked();
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.last().text, QString("StartAcquisition failed!"));
    // The stream is not left started after a refused stream start.
    QVERIFY(!stream()->IsStarted());
    QVERIFY(form().toolBtnStart->isEnabled());
}

void TestZelCameraWindow::disconnectWhileStreaming()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // Free running, so images come as soon as acquisition starts.
    run("stream.manual GEV-G1-0001 off");
    emit window->propertyWidget()->startButtonClicked();
    QTRY_VERIFY(status(ImageId) != "Image ID: ");
    // The camera disappears while images are flowing.
    QCOMPARE(run("device.unplug GEV-G1-0001"), 0);
    // The window deletes itself after the loss, which nulls the QPointer.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    // A short extra wait so a second notice would be caught and counted.
    QTest::qWait(100);
    QCOMPARE(countMessages(dialogs, disconnectedText), 1);
    // The last dialog is the notice: critical, titled with the device ID.
    const ZelDialogs::Request notice = dialogs.requests().at(dialogs.requests().size() - 1);
    QCOMPARE(notice.title, QString("GEV-G1-0001"));
    QCOMPARE(notice.icon, QMessageBox::Critical);
}

void TestZelCameraWindow::disconnectDuringSnap()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // No image comes: the snap waits until the camera goes.
    QTimer::singleShot(300, this, [this] { run("device.unplug GEV-G1-0001"); });
    QElapsedTimer clock;
    clock.start();
    emit window->propertyWidget()->snapButtonClicked();
    // The snap returned before its own timeout, so the loss ended the wait.
    QVERIFY(clock.elapsed() < ZelCameraDataStream::snapTimeoutMs);
    // Still alive here: deletion waited for the snap.
    QVERIFY(!window.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QCOMPARE(countMessages(dialogs, disconnectedText), 1);
}

void TestZelCameraWindow::eventsThatAreNoDisconnectKeepTheWindow()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    // Event 4000 with the value 7 and then with no value at all are passed to the slot directly;
    // neither closes the window.
    QVERIFY(QMetaObject::invokeMethod(window, "_onConnectionStatusChanged", Q_ARG(int, 4000), Q_ARG(QVariant, QVariant(7))));
    QVERIFY(QMetaObject::invokeMethod(window, "_onConnectionStatusChanged", Q_ARG(int, 4000), Q_ARG(QVariant, QVariant())));
    // Values 1 and 2 come through the simulated camera; the window stays open.
    QCOMPARE(run("event.fire GEV-G1-0001 4000 1"), 0);
    QCOMPARE(run("event.fire GEV-G1-0001 4000 2"), 0);
    QTest::qWait(300);
    QVERIFY(!window.isNull());
    QCOMPARE(dialogs.count(), 0);

    // Two losses in a row: one notice, one deletion.
    QCOMPARE(run("event.fire GEV-G1-0001 4000 3"), 0);
    QCOMPARE(run("event.fire GEV-G1-0001 4000 0"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QTest::qWait(200);
    QCOMPARE(countMessages(dialogs, disconnectedText), 1);
}

void TestZelCameraWindow::readOnlyWindow()
{
    ZelDialogs::Script dialogs;
    // GEV-G3-0003 opened read-only.
    QVERIFY(openWindow("GEV-G3-0003", "orv_gev_tl.cti", ORV_ACCESS_MODE_READ_ONLY));
    QVERIFY(window->isReadOnly());
    // A read-only window's dock has no features: it cannot float, move or close.
    QCOMPARE(window->dock()->features(), QDockWidget::NoDockWidgetFeatures);
    emit window->propertyWidget()->startButtonClicked();
    emit window->propertyWidget()->snapButtonClicked();
    emit window->propertyWidget()->stopButtonClicked();
    // The data stream may not exist on a read-only window. Either way, none of the three buttons'
    // signals started acquisition.
    QVERIFY(!window->camera()->dataStream || !window->camera()->dataStream->IsStarted());
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(window->windowTitle(), QString("SIM-G640M - 0003"));
}

void TestZelCameraWindow::refreshWhileStreamingKeepsTheLock()
{
    QVERIFY(openWindow("GEV-G1-0001"));
    triggered();
    emit window->propertyWidget()->startButtonClicked();
    QVERIFY(stream()->IsStarted());
    // Logs every SDK call made during the refresh only.
    QCOMPARE(run("log.calls on"), 0);
    run("log.calls.clear");
    emit window->propertyWidget()->ButtonRefresh();
    std::string calls;
    sdk->control.run("log.calls.get", &calls);
    run("log.calls off");
    for (const QString& line : QString::fromStdString(calls).split('\n')) {
        // While streaming, a refresh must not write TLParamsLocked.
        QVERIFY2(!(line.contains("TLParamsLocked") && line.contains("SetValue")), qPrintable(line));
    }
    std::string state;
    sdk->control.run("state.get remote:GEV-G1-0001 TLParamsLocked", &state);
    // The lock still reads 1 after the refresh.
    QVERIFY2(QString::fromStdString(state).contains("1"), state.c_str());
    QVERIFY(!QApplication::overrideCursor());
}

void TestZelCameraWindow::refreshWhenStoppedRestoresTheLock()
{
    QVERIFY(openWindow("GEV-G1-0001"));
    // The lock is set by the simulation while acquisition is stopped.
    QCOMPARE(run("feature.set remote:GEV-G1-0001 TLParamsLocked 1"), 0);
    QCOMPARE(run("log.calls on"), 0);
    run("log.calls.clear");
    emit window->propertyWidget()->ButtonRefresh();
    std::string calls;
    sdk->control.run("log.calls.get", &calls);
    run("log.calls off");
    QStringList writes;
    for (const QString& line : QString::fromStdString(calls).split('\n')) {
        if (line.contains("TLParamsLocked") && line.contains("SetValue"))
            writes << line;
    }
    // Exactly two writes around the refresh: first 0 to unlock, then 1 to restore the lock that
    // was set before it.
    QCOMPARE(writes.size(), 2);
    QVERIFY2(writes.first().contains("value=0"), qPrintable(writes.first()));
    QVERIFY2(writes.last().contains("value=1"), qPrintable(writes.last()));
    QVERIFY(!QApplication::overrideCursor());
}

void TestZelCameraWindow::aRowTheStreamLocksIsDrawnLockedOnlyWhileItRuns()
{
    QVERIFY(openWindow("GEV-G1-0001"));
    ZelFeatureTreeWidget* tree = window->propertyWidget()->treeAt(0);
    QTreeView* view = tree->view();
    const QModelIndex row = tree->model()->indexOf("PixelFormat");
    QVERIFY(row.isValid());
    QList<QModelIndex> categories;
    for (QModelIndex parent = row.parent(); parent.isValid(); parent = parent.parent())
        categories.prepend(parent);
    for (const QModelIndex& category : categories)
        view->expand(category);
    // No selection and no current index, so highlight colours cannot mix with the text colour
    // being measured.
    view->clearSelection();
    view->setCurrentIndex(QModelIndex());
    const QModelIndex value = row.siblingAtColumn(1);
    // The darkest pixel of the value's text, nearer the palette's text
    // colour for an enabled cell or its disabled one for a locked cell.
    auto drawnLocked = [&] {
        const QImage cell = view->viewport()->grab(view->visualRect(value)).toImage();
        int darkest = 255;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x)
                darkest = qMin(darkest, qGray(cell.pixel(x, y)));
        }
        const int enabled = qGray(view->palette().color(QPalette::Active, QPalette::Text).rgb());
        const int disabled = qGray(view->palette().color(QPalette::Disabled, QPalette::Text).rgb());
        return qAbs(darkest - disabled) < qAbs(darkest - enabled);
    };
    // Whether the model lets the value cell be edited.
    auto editable = [&] { return bool(tree->model()->flags(value) & Qt::ItemIsEditable); };
    // Reads the simulated camera's TLParamsLocked state as text.
    auto tlLocked = [&] {
        std::string state;
        sdk->control.run("state.get remote:GEV-G1-0001 TLParamsLocked", &state);
        return QString::fromStdString(state).contains("TLParamsLocked=1");
    };
    QVERIFY(!drawnLocked());
    QVERIFY(editable());

    emit window->propertyWidget()->startButtonClicked();
    QVERIFY(stream()->IsStarted());
    QVERIFY(tlLocked());
    // While the stream runs, the row is locked, drawn disabled and not editable; a stop reverses
    // all three.
    QVERIFY(drawnLocked());
    QVERIFY(!editable());

    emit window->propertyWidget()->stopButtonClicked();
    QVERIFY(!stream()->IsStarted());
    QVERIFY(!tlLocked());
    QVERIFY(!drawnLocked());
    QVERIFY(editable());
}

void TestZelCameraWindow::waitsWithoutAnImageAreNoFault_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<int>("images");
    // A long exposure: one image every 2.5 s, so most waits run out.
    QTest::newRow("free-running at 0.4 images a second") << "fps 0.4" << 6000 << 2;
    QTest::newRow("triggered, no trigger") << "trigger" << 2500 << 0;
}

void TestZelCameraWindow::waitsWithoutAnImageAreNoFault()
{
    QFETCH(QString, mode);
    QFETCH(int, runMs);
    QFETCH(int, images);
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    if (mode == "trigger") {
        triggered();
    } else {
        // replace turns "fps 0.4" into "fps GEV-G1-0001 0.4", so the command is "stream.fps
        // GEV-G1-0001 0.4". Manual streaming is then switched off so that rate applies.
        QCOMPARE(run("stream." + mode.replace(' ', " GEV-G1-0001 ")), 0);
        QCOMPARE(run("stream.manual GEV-G1-0001 off"), 0);
    }
    emit window->propertyWidget()->startButtonClicked();
    QVERIFY(stream()->IsStarted());
    QSet<QString> shown;
    // Collects each distinct image ID shown and returns how many there are; the caption alone is
    // not counted.
    const auto look = [&] {
        if (status(ImageId) != "Image ID: ")
            shown << status(ImageId);
        return shown.size();
    };
    QElapsedTimer clock;
    clock.start();
    // Samples every 50 ms for the row's whole run time.
    while (clock.elapsed() < runMs) {
        QTest::qWait(50);
        look();
    }
    // Waits that found no image raised no dialog and did not stop the stream.
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(stream()->IsStarted());
    QVERIFY(form().toolBtnStop->isEnabled());
    // The slow images keep coming and are shown; a slow machine may take longer.
    QTRY_VERIFY_WITH_TIMEOUT(look() >= images, 10000);
    if (images == 0)
        QCOMPARE(look(), 0);
    QCOMPARE(dialogs.count(), 0);
}

void TestZelCameraWindow::ratesShowWhenImagesStop()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    QCOMPARE(run("stream.manual GEV-G1-0001 off"), 0);
    emit window->propertyWidget()->startButtonClicked();
    // mid(12) skips "Camera FPS: ", which is twelve characters, leaving the rate.
    const auto rate = [this] { return status(FrameRate).mid(12).toDouble(); };
    QTRY_VERIFY(rate() > 0);
    // The camera now waits for triggers that do not come.
    QCOMPARE(run("stream.manual GEV-G1-0001 on"), 0);
    // When the images stop, the rates fall to 0.0 and 0.0000 while the stream stays started.
    QTRY_COMPARE(status(FrameRate), QString("Camera FPS: 0.0"));
    QCOMPARE(status(DataRate), QString("Data Rate(MB/s): 0.0000"));
    QVERIFY(stream()->IsStarted());

    // Images again: no more "stopped".
    const QString shownId = status(ImageId);
    QCOMPARE(run("stream.frame GEV-G1-0001 1"), 0);
    // One new image makes the rates leave their stopped values.
    QTRY_VERIFY(status(ImageId) != shownId);
    QVERIFY(status(FrameRate) != QString("Camera FPS: 0.0"));
    QVERIFY(status(DataRate) != QString("Data Rate(MB/s): 0.0000"));
    QCOMPARE(run("stream.manual GEV-G1-0001 off"), 0);
    QTRY_VERIFY(rate() > 0);

    // A slow camera waits several of its own periods before it counts as
    // stopped: at 0.4 images a second, 7.5 s.
    QCOMPARE(run("stream.manual GEV-G1-0001 on"), 0);
    QTRY_COMPARE(status(FrameRate), QString("Camera FPS: 0.0"));
    // Forces a rate of 0.4, which per the test's comment means a 7.5 s wait before it counts as
    // stopped.
    QVERIFY(QMetaObject::invokeMethod(window, "_onUpdateFrameRate", Q_ARG(QString, "0.4")));
    QTest::qWait(2000);
    // Two seconds is far under that wait, so the label still shows 0.4.
    QCOMPARE(status(FrameRate), QString("Camera FPS: 0.4"));

    // A stop keeps the labels as they are.
    emit window->propertyWidget()->stopButtonClicked();
    QCOMPARE(status(FrameRate), QString("Camera FPS: 0.4"));
    QCOMPARE(dialogs.count(), 0);
}

void TestZelCameraWindow::streamErrorIsReportedOncePerStart()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    run("stream.manual GEV-G1-0001 off");
    // The notice text as the test compares it, verbatim.
    const QString text = "<p align='center'>Acquisition Error!<br>-1001<br></p>";
    // Every wait fails from now on, and the window gives one notice per start.
    QCOMPARE(run("call.fail OrvStreamWaitForNewBuffer -1013 always"), 0);
    // Two starts; each must add exactly one notice, stop the stream and re-enable Start.
    for (int start = 1; start <= 2; ++start) {
        emit window->propertyWidget()->startButtonClicked();
        QTRY_COMPARE(countMessages(dialogs, text), start);
        QVERIFY(!stream()->IsStarted());
        QVERIFY(form().toolBtnStart->isEnabled());
        QTest::qWait(300); // further failed waits of that start were reported too
        // The count has not grown after the wait, so the later failed waits of that start gave no
        // further notice.
        QCOMPARE(countMessages(dialogs, text), start);
    }
    QCOMPARE(dialogs.count(), 2);
    // Clears the injected failure before cleanup closes the camera.
    QCOMPARE(run("fault.clear"), 0);
}

// U1 has neither "FrameLoss" nor "StreamLostFrameCount": every gap in the
// image IDs counts, and a start, the first image included, shows none.
void TestZelCameraWindow::lossCountOfACameraWithoutLossCounters()
{
    ZelDialogs::Script dialogs;
    const QString u1 = QStringLiteral("U3V-U1-0301");
    QVERIFY(openWindow(u1, "orv_u3v_tl.cti"));
    // Two starts, to show that the loss count and the ID gap check begin again with each start.
    for (int start = 0; start < 2; ++start) {
        emit window->propertyWidget()->startButtonClicked();
        QVERIFY(stream()->IsStarted());
        // One at a time: an image that comes while the display is busy is
        // not shown.
        for (int id = 1; id <= 3; ++id) {
            // One image at a time, each awaited before the next, so none is skipped while the
            // display is busy.
            QCOMPARE(run("stream.frame " + u1 + " 1"), 0);
            QTRY_COMPARE(status(ImageId), QString("Image ID: %1").arg(id));
        }
        QTest::qWait(100); // a report would come with the images
        QCOMPARE(status(ImageLost), QString("Image Lost: "));
        QCOMPARE(run("stream.drop " + u1 + " 1"), 0);
        QCOMPARE(run("stream.frame " + u1 + " 2"), 0);
        QTRY_COMPARE(status(ImageId), QString("Image ID: 5"));
        // ID 5 after ID 3 leaves a gap of one, counted as one lost image.
        QTRY_COMPARE(status(ImageLost), QString("Image Lost: 1"));
        emit window->propertyWidget()->stopButtonClicked();
    }
    QCOMPARE(dialogs.count(), 0);
}

void TestZelCameraWindow::lossWhileADialogIsOpenWaitsForIt_data()
{
    QTest::addColumn<QString>("dialogTitle");
    // One dialog is opened by the panel's auto-save checkbox, the other by executing UserSetLoad
    // in the feature tree.
    QTest::newRow("auto-save folder of the panel") << "Open Directory";
    QTest::newRow("user-set notice of the feature tree") << "User Set Control";
}

// A dialog runs its own event loop while the slot that opened it waits; the
// window and its panel must outlive that slot, whatever the camera does.
void TestZelCameraWindow::lossWhileADialogIsOpenWaitsForIt()
{
    QFETCH(QString, dialogTitle);
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    bool opened = false;
    bool aliveWhileOpen = false;
    // Runs while a recorded dialog is open. The opened flag makes only the first dialog with the
    // wanted title act.
    dialogs.whileOpen([&](const ZelDialogs::Request& request) {
        if (request.title != dialogTitle || opened)
            return;
        opened = true;
        run("device.unplug GEV-G1-0001");
        // The dialog's loop, on until the loss was reported and a while after.
        QEventLoop loop;
        QTimer poll;
        // Polls every 20 ms; once the notice has been recorded, the loop ends 300 ms later.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (countMessages(dialogs, disconnectedText) > 0)
                QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        poll.start(20);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a loaded machine reports late
        loop.exec();
        // Whether the window survived the loss while the dialog was still open.
        aliveWhileOpen = !window.isNull();
    });

    if (dialogTitle == QLatin1String("Open Directory")) {
        QCheckBox* autoSave = form().chkAutoSave;
        autoSave->click();
        // The checkbox is left unticked after the dialog.
        QVERIFY(!autoSave->isChecked());
    } else {
        ZelFeatureTreeModel* model = window->propertyWidget()->treeAt(0)->model();
        const QModelIndex load = model->indexOf("UserSetLoad");
        QVERIFY(load.isValid());
        // Writing true to UserSetLoad's value column executes the command, which opens the notice.
        QVERIFY(model->setData(load.sibling(load.row(), 1), true, Qt::EditRole));
    }
    QVERIFY(opened);
    QCOMPARE(countMessages(dialogs, disconnectedText), 1);
    QVERIFY(aliveWhileOpen);
    // The window only goes after the dialog's slot has returned.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
}

// A deletion refused while a dialog is open is not lost when other events
// for the window keep waiting, as they do while it paints.
void TestZelCameraWindow::closeWhileADialogIsOpenEndsAfterIt()
{
    ZelDialogs::Script dialogs;
    QVERIFY(openWindow("GEV-G1-0001"));
    QTimer queue;
    // Interval 0 posts a User event to the window on every pass of the loop, so the window always
    // has events waiting. The connection ends once the window, its context object, is destroyed.
    connect(&queue, &QTimer::timeout, window,
            [this] { QCoreApplication::postEvent(window, new QEvent(QEvent::User)); });
    queue.start(0);
    bool opened = false;
    bool aliveWhileOpen = false;
    dialogs.whileOpen([&](const ZelDialogs::Request& request) {
        if (request.title != QLatin1String("Open Directory") || opened)
            return;
        opened = true;
        // The close is accepted while the dialog is still open.
        QVERIFY(window->close());
        // The dialog's loop, long enough for the deletion to be refused and
        // tried again.
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        aliveWhileOpen = !window.isNull();
    });
    // Opens the folder dialog, inside which the close above happens.
    form().chkAutoSave->click();
    QVERIFY(opened);
    QVERIFY(aliveWhileOpen);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
}

// Supplies main, which creates the application object and runs every test slot of the class.
QTEST_MAIN(TestZelCameraWindow)
#include "tst_ZelCameraWindow.moc"
