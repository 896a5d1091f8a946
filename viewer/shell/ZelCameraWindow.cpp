/*
 * Shows one opened camera in a main window: an image view in the centre, the feature panel in a
 * dock on the left and a status bar of fixed-width labels. The constructor lets the window stream
 * only under control or exclusive access; then it takes the camera's data stream and starts an
 * image writer thread. It then probes which corrections and tools the camera supports. A run goes
 * through startStream, which connects the stream's image and rate signals, and stopCapture, which
 * drops them again; a single-shot timer zeroes the rate labels when images stop. Deletion is held
 * back while m_busy is above zero or any ZelDialogs dialog is open, with m_deletePending, event()
 * and deleteWhenFree carrying it out later; a disconnect or a device reset marks the window for
 * that deletion rather than deleting it.
 */
#include "ZelCameraWindow.h"
#include "ZelCameraWindowBusy.h"

#include "ZelBalloonTip.h"
#include "ZelCameraDataStream.h"
#include "ZelDialogs.h"
#include "ZelEventManager.h"
#include "ZelFeatureData.h"
#include "ZelFeatureManager.h"
#include "ZelImageViewWidget.h"
#include "ZelPixelHistogramWidget.h"
#include "ZelPropertyWidget.h"
#include "ZelSdkMetaTypes.h"
#include "ZelThreadImageWriter.h"
#include "ZelTrace.h"
#include "ZelUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

// The register whose word probeDefectPixelCorrection reads as a revision number; only values of 3
// or more count as support.
constexpr uint32_t defectPixelRevisionRegister = 0x10004040;
// Shown by showStartFailure both for a failed stream start and for a failed AcquisitionStart.
const char* const startFailedText = "StartAcquisition failed!";
// How often a deletion that waits for a dialog looks again.
constexpr int dialogRetryMs = 100;

// Images count as stopped after this many frame periods without one, and
// never sooner than the floor, which a busy GUI thread may take between two.
constexpr double stalledFramePeriods = 3.0;
// At 25 fps the period is 40 ms and three periods make 120 ms, so the 1000 ms floor applies. At
// 0.1 fps the period is 10000 ms and the wait is 30000 ms.
constexpr int stalledFloorMs = 1000;

} // namespace

ZelCameraWindow::ZelCameraWindow(ZelCamera* camera, int accessMode, QWidget* parent)
    : QMainWindow(parent)
    , m_camera(camera)
{
    // Closing then deletes through deleteLater, which arrives as the DeferredDelete that event()
    // can hold back.
    setAttribute(Qt::WA_DeleteOnClose);
    buildForm();
    // The view reports the cursor as soon as it gets an image size.
    buildStatusBar();

    // Parented to this window but deleted by hand in the destructor, before the base classes
    // delete the remaining children.
    m_connectionEvents = new ZelEventManager(camera->deviceHandle, ORV_EVENT_TYPE_DEVICE_CONNECTION, this);
    connect(m_connectionEvents, &ZelEventManager::triggered, this, &ZelCameraWindow::_onConnectionStatusChanged);
    // Enabled only after its signal is connected, so no connection event goes unreceived.
    m_connectionEvents->Enable();

    // Single shot: each image or frame-rate report restarts it through watchImageRate, so it fires
    // only after a gap longer than its wait.
    m_rateWatch = new QTimer(this);
    m_rateWatch->setSingleShot(true);
    connect(m_rateWatch, &QTimer::timeout, this, &ZelCameraWindow::_onImagesStalled);

    // Any other access mode gives a read-only window with no stream, no image writer and a fixed
    // dock.
    m_readOnly = !(accessMode == ORV_ACCESS_MODE_CONTROL || accessMode == ORV_ACCESS_MODE_EXCLUSIVE);
    // A read-only window leaves the camera's data stream untouched, though the panel is still told
    // below whether one exists.
    m_stream = m_readOnly ? nullptr : camera->dataStream;
    connectView();
    if (m_stream) {
        // The view knows the image size before any image arrives.
        m_view->setImageSize(m_stream->GetWidth(), m_stream->GetHeight());
        m_imageWriter = new ZelThreadImageWriter(this);
        m_imageWriter->start(QThread::InheritPriority);
        m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
        connect(m_stream, &ZelCameraDataStream::acquisitionError, this, &ZelCameraWindow::_onStreamError);
    } else {
        m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    }

    m_propertyWidget->setFeatureManagers(camera->remoteDeviceFeatures, camera->systemFeatures,
                                         camera->interfaceFeatures, camera->deviceFeatures,
                                         camera->streamFeatures, m_readOnly, camera->dataStream != nullptr);
    // Must come after m_imageWriter and m_stream are set, because it connects to each only if it
    // exists.
    connectPropertyWidget();
    makeTitle();
    setWindowTitle(m_title);

    // Every transport type except U3V is taken as big-endian, and the register word read in
    // probeDefectPixelCorrection is byte-swapped for those types.
    m_bigEndian = ZelUtil::RecordText(camera->GetDeviceInfo().tlType) != QLatin1String("U3V");
    // Needs m_bigEndian, which is set on the line above.
    probeDefectPixelCorrection();
    if (m_defectPixelSupported)
        onInitDefectPixelCorection();
    QVariant freeSize;
    // File access counts as supported when the camera answers FilesystemFreeSize; the value itself
    // is not used.
    m_fileAccessSupported = camera->remoteDeviceFeatures &&
                            camera->remoteDeviceFeatures->GetValue("FilesystemFreeSize", freeSize);
    emit enableFileAccess(m_fileAccessSupported);
    probeShading();
    m_colorCorrectionSupported = isColorCorrectionAvailable();
    offerTools();
}

ZelCameraWindow::~ZelCameraWindow()
{
    // Stops the stream while the panel and the timer still exist, since stopCapture updates both.
    stopCapture();
    disconnectPropertyWidget();
    // Runs after the panel connections are gone, so releasing the trees cannot call back into this
    // window.
    m_propertyWidget->releaseFeatureTrees();
    // Children deleted by the base classes must not call back into a window
    // that is half destroyed.
    for (QObject* child : children())
        disconnect(child, &QObject::destroyed, this, nullptr);
    // Deleted before the image writer; deleting a child also removes it from this window's
    // children.
    delete m_connectionEvents;
    m_connectionEvents = nullptr;
    delete m_imageWriter;
    m_imageWriter = nullptr;
}

void ZelCameraWindow::buildForm()
{
    // A name set before this call is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZelCameraWindow"));
    resize(800, 600);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(false);
    setWindowIcon(QIcon(QStringLiteral(":/res/icon/ms-icon-144x144.png")));

    m_view = new ZelImageViewWidget(this);
    m_view->setObjectName(QStringLiteral("ViewerWidget"));
    setCentralWidget(m_view);

    m_dock = new QDockWidget(this);
    m_dock->setObjectName(QStringLiteral("dockWidget"));
    m_dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_propertyWidget = new ZelPropertyWidget(m_dock);
    m_propertyWidget->setObjectName(QStringLiteral("PropertyWidget"));
    m_dock->setWidget(m_propertyWidget);
    addDockWidget(Qt::LeftDockWidgetArea, m_dock);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    // Right to left, so the permanent widgets added in buildStatusBar appear mirrored; see the
    // order there.
    bar->setLayoutDirection(Qt::RightToLeft);
    setStatusBar(bar);
    setWindowTitle(QStringLiteral("MainWindow"));
    // Lets eventFilter hide an open balloon tip when the dock moves or resizes.
    m_dock->installEventFilter(this);
}

namespace {

// The status labels: first text, least width, and the longest text each
// must hold in the font in use.
struct StatusField {
    const char* text;
    int width;
    const char* longest;
};
// Rows follow the order of the enum below, which indexes this table; changing one means changing
// the other.
const StatusField statusFields[] = {
    {"Image ID: ", 120, "Image ID: 4294967295"},
    {"Image Lost: ", 120, "Image Lost: 4294967295"},
    {"Timestamp: ", 230, "Timestamp: 18446744073709551615"},
    {"X", 60, "X: 99999"},
    {"Y", 60, "Y: 99999"},
    {"", 140, "RGB: R=255 G=255 B=255"},
    {"Camera FPS: ", 120, "Camera FPS: 9999.9"},
    {"Data Rate(MB/s)", 200, "Data Rate(MB/s): 9999.9999"},
    {"Zoom: 100%", 120, "Zoom: 10000.00%"},
};
// Each name indexes statusFields, so both must list the fields in the same order.
enum {
    ImageIdField,
    ImageLostField,
    TimestampField,
    XField,
    YField,
    PixelField,
    FrameRateField,
    DataRateField,
    ZoomField
};

} // namespace

void ZelCameraWindow::buildStatusBar()
{
    auto label = [this](const StatusField& field) {
        auto* l = new QLabel(QString::fromLatin1(field.text), this);
        // Wide enough for its longest text in this system's fonts.
        const int needed = l->fontMetrics().horizontalAdvance(QString::fromLatin1(field.longest)) + 6;
        l->setFixedWidth(std::max(field.width, needed));
        l->setFixedHeight(20);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    m_imageIdLabel = label(statusFields[ImageIdField]);
    m_imageLostLabel = label(statusFields[ImageLostField]);
    m_timestampLabel = label(statusFields[TimestampField]);
    m_xLabel = label(statusFields[XField]);
    m_yLabel = label(statusFields[YField]);
    m_pixelValueLabel = label(statusFields[PixelField]);
    m_frameRateLabel = label(statusFields[FrameRateField]);
    m_dataRateLabel = label(statusFields[DataRateField]);
    m_zoomLabel = label(statusFields[ZoomField]);
    // The spare label takes the stretch, so the fixed labels keep their widths.
    m_spareLabel = new QLabel(this);
    m_spareLabel->setFixedHeight(20);

    QStatusBar* bar = statusBar();
    bar->addPermanentWidget(m_spareLabel, 1);
    // Added in reverse because the bar lays out right to left: on screen the labels read from
    // Image ID through Zoom, with the spare label stretching after them.
    for (QLabel* l : {m_zoomLabel, m_dataRateLabel, m_frameRateLabel, m_pixelValueLabel, m_yLabel, m_xLabel,
                      m_timestampLabel, m_imageLostLabel, m_imageIdLabel})
        bar->addPermanentWidget(l, 0);
}

QList<QLabel*> ZelCameraWindow::statusLabels() const
{
    // Kept in the enum's order, as are statusTexts and longestStatusTexts, so entry i of each
    // belongs to the same field.
    return {m_imageIdLabel, m_imageLostLabel, m_timestampLabel, m_xLabel, m_yLabel,
            m_pixelValueLabel, m_frameRateLabel, m_dataRateLabel, m_zoomLabel};
}

QStringList ZelCameraWindow::statusTexts() const
{
    QStringList texts;
    for (const QLabel* l : statusLabels())
        texts << l->text();
    return texts;
}

QStringList ZelCameraWindow::longestStatusTexts()
{
    QStringList texts;
    for (const StatusField& field : statusFields)
        texts << QString::fromLatin1(field.longest);
    return texts;
}

void ZelCameraWindow::connectView()
{
    // Cursor moves update X, Y and the pixel value, and zoom changes update the zoom label.
    connect(m_view, &ZelImageViewWidget::cursorPosChange, this, &ZelCameraWindow::_onUpdateStatusPos);
    connect(m_view, &ZelImageViewWidget::actionFeatureTreeShow, this, &ZelCameraWindow::_onShowFeatureTree);
    connect(m_view, &ZelImageViewWidget::actionViewerClose, this, &ZelCameraWindow::_onCloseRequested);
    connect(m_view, &ZelImageViewWidget::zoomEvent, this, &ZelCameraWindow::_onUpdateZoomPercentage);

    ZelImageViewWidget* v = m_view;
    // Each tool and correction action of the view goes to its handler here.
    connect(v, &ZelImageViewWidget::actionShowLUTWidget, this, &ZelCameraWindow::onShowLutWidget);
    connect(v, &ZelImageViewWidget::actionShowLineStatusWidget, this, &ZelCameraWindow::onShowLineStatusWidget);
    connect(v, &ZelImageViewWidget::actionShowStrobeControllerWidget, this,
            &ZelCameraWindow::onShowStrobeControllerWidget);
    connect(v, &ZelImageViewWidget::actionShowSequencerWidget, this, &ZelCameraWindow::onShowSequencerWidget);
    connect(v, &ZelImageViewWidget::actionShowIOConfigWidget, this, &ZelCameraWindow::onShowIOConfigWidget);
    connect(v, &ZelImageViewWidget::actionShowEventViewerWidget, this, &ZelCameraWindow::onShowEventViewerWidget);
    connect(v, &ZelImageViewWidget::actionShowPixelHistogramWidget, this,
            &ZelCameraWindow::onShowPixelHistogramWidget);
    connect(v, &ZelImageViewWidget::actionShowColorCorrectionWidget, this,
            &ZelCameraWindow::onShowColorCorrectionWidget);
    connect(v, &ZelImageViewWidget::actionShowFileAccess, this, &ZelCameraWindow::onShowFileAccess);
    connect(v, &ZelImageViewWidget::actionViewerInitDefectPixelCorrection, this,
            &ZelCameraWindow::onShowDefectPixelCorrection);
    connect(v, &ZelImageViewWidget::actionViewerInitShadingCorrection, this, &ZelCameraWindow::onShowShadingCorrection);
    connect(v, &ZelImageViewWidget::actionViewerInitColorCorrection, this, &ZelCameraWindow::onShowColorCorrection);
    connect(v, &ZelImageViewWidget::actionViewerActionGenerateMap, this,
            &ZelCameraWindow::onShowDefectPixelCorrectionWidget);
    connect(v, &ZelImageViewWidget::actionViewerActionsLoadMap, this, &ZelCameraWindow::onImportMap);
    connect(v, &ZelImageViewWidget::actionViewerActionsSaveMap, this, &ZelCameraWindow::onExportMap);
    connect(v, &ZelImageViewWidget::actionViewerSelectCustomMap, this, &ZelCameraWindow::onSelectCustomMap);
    connect(v, &ZelImageViewWidget::actionViewerSelectFactory, this, &ZelCameraWindow::onSelectFactoryMap);
    connect(v, &ZelImageViewWidget::actionViewerActionEnableCorrection, this, &ZelCameraWindow::onEnableCorrection);
    connect(v, &ZelImageViewWidget::actionViewerActionGenerateShadingMap, this,
            &ZelCameraWindow::onShowShadingCorrectionWidget);
    connect(v, &ZelImageViewWidget::actionViewerActionsLoadShadingMap, this, &ZelCameraWindow::onImportShadingMap);
    connect(v, &ZelImageViewWidget::actionViewerSelectMap0, this, &ZelCameraWindow::onSelectMap0);
    connect(v, &ZelImageViewWidget::actionViewerSelectMap1, this, &ZelCameraWindow::onSelectMap1);
    connect(v, &ZelImageViewWidget::actionViewerSelectMap2, this, &ZelCameraWindow::onSelectMap2);
    connect(v, &ZelImageViewWidget::actionViewerActionShadingEnableCorrection, this,
            &ZelCameraWindow::onEnableShadingCorrection);
    // The view's state slots are its own (private): connected by name.
    connect(this, SIGNAL(updateDefectPixelStatus(bool, bool, bool)), v,
            SLOT(_onViewerInitDefectPixelCorection(bool, bool, bool)));
    connect(this, SIGNAL(updateShadingStatus(bool, int, bool)), v, SLOT(_onViewerInitShadingCorection(bool, int, bool)));
    connect(this, SIGNAL(enableColorCorrection(bool)), v, SLOT(_onViewerEnableColorCorrection(bool)));
}

void ZelCameraWindow::connectPropertyWidget()
{
    ZelPropertyWidget* p = m_propertyWidget;
    // Kept so that disconnectPropertyWidget removes exactly these connections between the panel
    // and the window, and no others.
    m_panelConnections = {
        connect(p, &ZelPropertyWidget::startButtonClicked, this, &ZelCameraWindow::_onStartCapture),
        connect(p, &ZelPropertyWidget::stopButtonClicked, this, &ZelCameraWindow::_onStopCapture),
        connect(p, &ZelPropertyWidget::snapButtonClicked, this, &ZelCameraWindow::_onSnap),
        connect(p, &ZelPropertyWidget::discoverButtonClicked, this, &ZelCameraWindow::discoverButtonClicked),
        connect(p, &ZelPropertyWidget::deviceResetCommandExecute, this, &ZelCameraWindow::_onDeviceResetClicked),
        connect(p, &ZelPropertyWidget::ButtonRefresh, this, &ZelCameraWindow::_onRefreshClicked),
        connect(p, &ZelPropertyWidget::saveSettingsButtonClicked, this, &ZelCameraWindow::_onSaveSettings),
        connect(p, &ZelPropertyWidget::loadSettingsButtonClicked, this, &ZelCameraWindow::_onLoadSettings),
    };
    // Saving single images exists only with an image writer, which only a streaming window has.
    if (m_imageWriter) {
        m_panelConnections << connect(p, &ZelPropertyWidget::saveButtonClicked, this, &ZelCameraWindow::_onSaveImage)
                           << connect(m_imageWriter, &ZelThreadImageWriter::imageWriteComplete, this,
                                      &ZelCameraWindow::_onImageSaveCompleted);
    }
    // Auto-save runs in the stream, and its results go straight to the panel without passing
    // through the window.
    if (m_stream) {
        m_panelConnections << connect(p, &ZelPropertyWidget::autoSaveEnable, m_stream,
                                      &ZelCameraDataStream::onEnableAutoSave)
                           << connect(m_stream, &ZelCameraDataStream::imageSaved, p,
                                      &ZelPropertyWidget::OnImageSaveComplete)
                           << connect(m_stream, &ZelCameraDataStream::imagesSkipped, p,
                                      &ZelPropertyWidget::OnImagesSkipped)
                           << connect(m_stream, &ZelCameraDataStream::saveFailed, p,
                                      &ZelPropertyWidget::OnAutoSaveFailed)
                           << connect(m_stream, &ZelCameraDataStream::imagesDropped, p,
                                      &ZelPropertyWidget::OnImagesDropped);
    }
}

void ZelCameraWindow::disconnectPropertyWidget()
{
    for (const QMetaObject::Connection& c : m_panelConnections)
        disconnect(c);
    m_panelConnections.clear();
}

void ZelCameraWindow::makeTitle()
{
    const ORV_DEVICE_INFO info = m_camera->GetDeviceInfo();
    const QString model = ZelUtil::RecordText(info.model);
    m_title.clear();
    // Without a model name the title stays empty, whatever serial number or manufacturer exist.
    if (model.isEmpty())
        return;
    // A model M with serial S and manufacturer F gives "M - S - F"; an empty part is left out
    // together with its separator.
    m_title = model;
    const QString serial = ZelUtil::RecordText(info.serialNumber);
    if (!serial.isEmpty())
        m_title += QStringLiteral(" - ") + serial;
    const QString manufacturer = m_camera->GetManufacturerInfo();
    if (!manufacturer.isEmpty())
        m_title += QStringLiteral(" - ") + manufacturer;
}

void ZelCameraWindow::probeDefectPixelCorrection()
{
    ZelFeatureManager* remote = m_camera->remoteDeviceFeatures;
    if (!remote)
        return;
    // Support comes by either of two routes: a feature revision of 3 or more, or the revision
    // register read when the vendor test passes.
    bool throughFeatures = false;
    QVariant revision;
    if (remote->GetValue("DefectPixelCorrection_Revision", revision) && revision.toLongLong() >= 3)
        throughFeatures = true;
    // Register mode is set whenever the feature route fails, even if the register route fails too.
    m_registerMode = !throughFeatures;

    bool throughRegisters = false;
    QVariant vendor;
    if (!remote->GetValue("DeviceVendorName", vendor))
        vendor = QString();
    // A substring test: the fixed vendor text must contain the name the camera reports.
    if (QStringLiteral("NORRIK-Ombrel").contains(vendor.toString()) && m_camera->deviceFeatures) {
        quint32 word = 0;
        size_t length = sizeof word;
        if (m_camera->deviceFeatures->GetRegister(defectPixelRevisionRegister, &word, &length)) {
            // The register word arrives in the device's byte order; U3V words are used as read.
            if (m_bigEndian)
                word = qbswap(word);
            throughRegisters = word >= 3;
        }
    }
    m_defectPixelSupported = throughFeatures || throughRegisters;
}

void ZelCameraWindow::probeShading()
{
    // NU shading takes precedence: block shading counts only when NU shading is absent, so at most
    // one of the two is set.
    m_nuShadingSupported = isNUShadingSupported();
    m_blockShadingSupported = !m_nuShadingSupported && isShadingSupported();
}

bool ZelCameraWindow::isShadingSupported()
{
    QVariant value;
    // Support means only that Shading_MapSelect can be read.
    return m_camera->remoteDeviceFeatures && m_camera->remoteDeviceFeatures->GetValue("Shading_MapSelect", value);
}

bool ZelCameraWindow::isNUShadingSupported()
{
    QVariant value;
    if (!m_camera->remoteDeviceFeatures || !m_camera->remoteDeviceFeatures->GetValue("Shading_Revision", value))
        return false;
    // Only revision 4 counts; any other revision is not NU shading.
    return value.toLongLong() == 4;
}

bool ZelCameraWindow::isColorCorrectionAvailable()
{
    ZelFeatureData data;
    if (!m_camera->remoteDeviceFeatures || !m_camera->remoteDeviceFeatures->GetData("ColorTransformationControl", data))
        return false;
    // The feature must exist and also report itself available.
    return data.info.isAvailable != 0;
}

bool ZelCameraWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the dock has this filter, installed in buildForm; the event always goes on to the base
    // class.
    if (ZelBalloonTip::isBalloonVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        ZelBalloonTip::hideBalloon();
    return QMainWindow::eventFilter(watched, event);
}

bool ZelCameraWindow::event(QEvent* event)
{
    // Deletion waits for the running camera call, and for every open dialog:
    // a dialog's event loop runs below callers that may still use this
    // window (a panel slot, a tree edit), and a dialog of the window would
    // be deleted under its own loop.
    if (event->type() == QEvent::DeferredDelete && (m_busy > 0 || ZelDialogs::openCount() > 0)) {
        // Marked so that the end of the running call, or a later retry, knows a deletion is owed.
        m_deletePending = true;
        // With a call running, no timer is set and the call's end asks again; with only dialogs
        // open, deleteWhenFree retries.
        if (m_busy == 0)
            QTimer::singleShot(dialogRetryMs, this, &ZelCameraWindow::deleteWhenFree);
        // Consuming the DeferredDelete keeps the window alive for now.
        return true;
    }
    return QMainWindow::event(event);
}

void ZelCameraWindow::deleteWhenFree()
{
    m_deletePending = true;
    // Qt keeps one deferred delete per object: once one was refused above, a
    // further deleteLater() of this window is dropped whenever other events
    // for it wait, and the window would stay. A new object's deferred delete
    // carries the deletion instead, with the same rule for the loop level.
    auto* carrier = new QObject;
    // The window is the connection's context, so if the window is deleted first the lambda never
    // runs.
    connect(carrier, &QObject::destroyed, this, [this] {
        if (m_busy > 0)
            return; // the running call's end asks again
        if (ZelDialogs::openCount() > 0) {
            QTimer::singleShot(dialogRetryMs, this, &ZelCameraWindow::deleteWhenFree);
            return;
        }
        // Deletes directly rather than through deleteLater, so the refused deferred delete cannot
        // block it again.
        delete this;
    });
    carrier->deleteLater();
}

void ZelCameraWindow::closeEvent(QCloseEvent* event)
{
    // A running call keeps the window open, and the close becomes a pending deletion.
    if (m_busy > 0) {
        m_deletePending = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ZelCameraWindow::_onCloseRequested()
{
    // The view's close action: while busy only the deletion is recorded; otherwise deleteWhenFree
    // waits for open dialogs.
    if (m_busy > 0)
        m_deletePending = true;
    else
        deleteWhenFree();
}

void ZelCameraWindow::_onConnectionStatusChanged(int eventType, QVariant info)
{
    // m_disconnected makes the first matching event the only one handled.
    if (eventType != ORV_EVENT_TYPE_DEVICE_CONNECTION || m_disconnected)
        return;
    // Only a real connection record can close the window.
    if (info.userType() != qMetaTypeId<ORV_EVENT_DEVICE_CONNECTION_DATA>())
        return;
    const auto record = info.value<ORV_EVENT_DEVICE_CONNECTION_DATA>();
    // Only connection states 0 and 3 close the window; every other state is ignored.
    if (record.connectionState != 0 && record.connectionState != 3)
        return;
    // Set before anything that runs an event loop, so a second event arriving meanwhile returns at
    // once.
    m_disconnected = true;
    Busy busy(this, false);
    stopCapture(); // also ends a snap that waits for an image
    // Ends open message boxes with Cancel so their event loops return before the disconnect
    // notice.
    for (QMessageBox* box : findChildren<QMessageBox*>())
        box->done(QMessageBox::Cancel);
    ZelDialogs::critical(this, m_camera->deviceId, QStringLiteral("<p align='center'>Camera Disconnected!<br>"));
    // Only marks the window; the deletion itself follows the busy and dialog rules of event() and
    // deleteWhenFree.
    m_deletePending = true;
}

void ZelCameraWindow::_onDeviceResetClicked()
{
    Busy busy(this, false);
    stopCapture();
    ZelDialogs::information(this, QStringLiteral("Device Reset"),
                            QStringLiteral("<p align='center'>Camera will reboot<br>"
                                           "Please Wait Shortly and discover it again<br></p>"));
    // The camera goes away after a reset, so the window is marked for deletion once the notice is
    // closed.
    m_deletePending = true;
}

// ---- acquisition ----

bool ZelCameraWindow::startStream()
{
    // Callers check IsStarted first; a start on a running stream returns false.
    if (m_stream->IsStarted())
        return false;
    // Saving stays off until the first image of this run arrives.
    m_propertyWidget->setSaveEnabled(false);
    // The view drops its image before the start frees the display buffers.
    m_view->setImageSize(m_stream->GetWidth(), m_stream->GetHeight());
    m_imageLostLabel->setText(QStringLiteral("Image Lost: "));
    // Rates of an earlier run say nothing about this one.
    m_frameRateLabel->setText(QString::fromLatin1(statusFields[FrameRateField].text));
    m_dataRateLabel->setText(QString::fromLatin1(statusFields[DataRateField].text));
    m_rateWatch->stop();
    // With no known period, watchImageRate does nothing until the stream reports a frame rate.
    m_framePeriodMs = 0;
    m_imagesStalled = false;
    // Forgets the previous run's image, so the pixel readout cannot read that run's buffers.
    clearLastImage();
    // Allows one error notice for this run.
    m_streamErrorShown = false;
    // Connected before the start so the first image and rates of the run are not missed, and
    // undone if the start fails.
    connectStream();
    if (!m_stream->StartAcquisition(quint64(-1))) {
        disconnectStream();
        return false;
    }
    ZelFeatureData pixelSize;
    // The enum index is checked against both enumCount and the entry list before it is used.
    if (m_camera->remoteDeviceFeatures && m_camera->remoteDeviceFeatures->GetData("PixelSize", pixelSize) &&
        pixelSize.info.enumIndex >= 0 && pixelSize.info.enumIndex < pixelSize.info.enumCount &&
        pixelSize.info.enumIndex < pixelSize.entries.size()) {
        static const struct { const char* name; qint64 bits; } depths[] = {
            {"Bpp8", 8}, {"Bpp10", 10}, {"Bpp12", 12}, {"Bpp16", 16}};
        const QString entry = pixelSize.entries.at(pixelSize.info.enumIndex);
        // Bpp8, Bpp10, Bpp12 and Bpp16 set the depth passed to the histogram; any other entry
        // leaves m_bitDepth as it was.
        for (const auto& depth : depths) {
            if (entry == QLatin1String(depth.name))
                m_bitDepth = depth.bits;
        }
    }
    // The first image of this run sets the view size and enables saving.
    m_firstImagePending = true;
    m_propertyWidget->refreshCurrentTree();
    return true;
}

void ZelCameraWindow::connectStream()
{
    m_streamConnections = {
        connect(m_stream, &ZelCameraDataStream::imageReady, this, &ZelCameraWindow::_onNewImageRecieved),
        connect(m_stream, &ZelCameraDataStream::dataRateReady, this, &ZelCameraWindow::_onUpdateDataRate),
        connect(m_stream, &ZelCameraDataStream::frameRateReady, this, &ZelCameraWindow::_onUpdateFrameRate),
        connect(m_stream, &ZelCameraDataStream::imageLost, this, &ZelCameraWindow::_onUpdateImageLost),
    };
}

void ZelCameraWindow::disconnectStream()
{
    for (const QMetaObject::Connection& c : m_streamConnections)
        disconnect(c);
    m_streamConnections.clear();
}

void ZelCameraWindow::showStartFailure()
{
    ZelDialogs::critical(this, QString(), QString::fromLatin1(startFailedText));
}

void ZelCameraWindow::_onStartCapture()
{
    if (!m_stream)
        return;
    Busy busy(this);
    // A stream already started is reused; otherwise it is started here, and a failure is shown and
    // leaves the panel state unchanged.
    if (!m_stream->IsStarted() && !startStream()) {
        showStartFailure();
        return;
    }
    if (!m_stream->AcquisitionStart()) {
        // The stream stays as it is; the panel keeps its state.
        showStartFailure();
        return;
    }
    // Panel state 1 follows a start, 2 a snap and 0 a stop.
    m_propertyWidget->setAcquisitionState(1);
}

void ZelCameraWindow::_onSnap()
{
    if (!m_stream)
        return;
    Busy busy(this);
    // Remembers whether this snap started the stream, so a failed snap stops only what it started.
    bool startedHere = false;
    if (!m_stream->IsStarted()) {
        if (!startStream()) {
            showStartFailure();
            return;
        }
        startedHere = true;
    }
    if (m_stream->Snap()) {
        m_propertyWidget->setAcquisitionState(2);
        return;
    }
    // No image: the panel must still match the stream.
    if (startedHere && m_stream->IsStarted())
        stopCapture();
    // The stream still runs only if it was running before this snap; the panel shows 2 then, and 0
    // otherwise.
    m_propertyWidget->setAcquisitionState(m_stream->IsStarted() ? 2 : 0);
}

void ZelCameraWindow::_onStopCapture()
{
    // With nothing to stop, it returns without taking the busy guard.
    if (!m_stream || !m_stream->IsStarted())
        return;
    Busy busy(this);
    stopCapture();
}

void ZelCameraWindow::stopCapture()
{
    if (!m_stream || !m_stream->IsStarted())
        return;
    // Disconnected first, so the stream's signals stop reaching the window; images already posted
    // are dropped by the IsStarted check in _onNewImageRecieved.
    disconnectStream();
    // The stall timer must not fire and zero the rate labels of a stopped stream.
    m_rateWatch->stop();
    m_stream->StopAcquisition();
    m_propertyWidget->setAcquisitionState(0);
    m_propertyWidget->refreshCurrentTree();
}

void ZelCameraWindow::clearLastImage()
{
    m_lastImage = nullptr;
    m_lastDisplay = ORV_BUFFER_INFO{};
}

void ZelCameraWindow::_onNewImageRecieved(ZelAcqBufferPtr buffer)
{
    // Posted before a stop: its buffers may be gone.
    if (!m_stream || !m_stream->IsStarted())
        return;
    if (!buffer) {
        // A null buffer clears the view.
        m_view->setImage(ORV_BUFFER_INFO{});
        return;
    }
    ZelAcqBuffer* display = buffer->GetDisplayBuffer();
    if (!display)
        return;
    // Identifier, timestamp and pixels all of this one image.
    const ORV_BUFFER_INFO own = buffer->GetInfo();
    // Kept for updatePixelValue, which reads them between images as the cursor moves.
    m_lastImage = buffer;
    m_lastDisplay = display->GetInfo();
    if (m_firstImagePending) {
        // The view is resized only when the first image of a run differs from the size stored at
        // the previous run's first image.
        if (qint64(m_lastDisplay.width) != m_width || qint64(m_lastDisplay.height) != m_height)
            m_view->setImageSize(int(m_lastDisplay.width), int(m_lastDisplay.height));
        m_propertyWidget->setSaveEnabled(true);
        m_width = m_lastDisplay.width;
        m_height = m_lastDisplay.height;
        m_firstImagePending = false;
    }
    m_view->setImage(m_lastDisplay);
    // After a stall the labels show zeros; they go back to bare captions until the next rate
    // report.
    if (m_imagesStalled) {
        // Images again: the rate is unknown until the stream reports it.
        m_imagesStalled = false;
        m_frameRateLabel->setText(QString::fromLatin1(statusFields[FrameRateField].text));
        m_dataRateLabel->setText(QString::fromLatin1(statusFields[DataRateField].text));
    }
    // Each image restarts the stall timer.
    watchImageRate();
    // The histogram tool, if open, gets every image along with the bit depth found in startStream.
    if (auto* histogram = qobject_cast<ZelPixelHistogramWidget*>(m_tools[int(ZelCameraTool::PixelHistogram)]))
        histogram->updateImage(m_lastDisplay, m_bitDepth);
    m_imageIdLabel->setText(QStringLiteral("Image ID: ") + QString::number(quint64(own.imageId)));
    m_timestampLabel->setText(QStringLiteral("Timestamp: ") + QString::number(quint64(own.timestamp)));
    // The readout is refreshed for the new image only when the cursor is over the view.
    if (m_view->viewRect().contains(m_view->mapFromGlobal(QCursor::pos())))
        updatePixelValue(m_lastCursorPos);
}

void ZelCameraWindow::_onUpdateFrameRate(QString frameRate)
{
    m_frameRateLabel->setText(QStringLiteral("Camera FPS: ") + frameRate);
    const double rate = frameRate.toDouble();
    // "25.0" gives 40 ms. Zero, negative or non-numeric text gives 0, and watchImageRate then
    // leaves the timer as it is.
    m_framePeriodMs = rate > 0 ? 1000.0 / rate : 0;
    m_imagesStalled = false;
    watchImageRate();
}

void ZelCameraWindow::_onUpdateDataRate(QString dataRate)
{
    m_dataRateLabel->setText(QStringLiteral("Data Rate(MB/s): ") + dataRate);
}

void ZelCameraWindow::watchImageRate()
{
    if (m_framePeriodMs <= 0)
        return;
    const double wait = qMax(double(stalledFloorMs), stalledFramePeriods * m_framePeriodMs);
    // Clamped to int, the QTimer interval type: a rate of 1e-9 fps would otherwise ask for 3e12
    // ms.
    m_rateWatch->start(int(qMin(wait, double(std::numeric_limits<int>::max()))));
}

void ZelCameraWindow::_onImagesStalled()
{
    // A stop that comes while the timer was due leaves the labels alone.
    if (!m_stream || !m_stream->IsStarted())
        return;
    m_imagesStalled = true;
    // Shows 0.0 fps and 0.0000 MB/s until images come again.
    m_frameRateLabel->setText(QStringLiteral("Camera FPS: ") + QString::number(0.0, 'f', 1));
    m_dataRateLabel->setText(QStringLiteral("Data Rate(MB/s): ") + QString::number(0.0, 'f', 4));
}

void ZelCameraWindow::_onUpdateImageLost(QString numImageLost)
{
    m_imageLostLabel->setText(QStringLiteral("Image Lost: ") + numImageLost);
}

void ZelCameraWindow::_onUpdateZoomPercentage(double zoomPercentage)
{
    m_zoomLabel->setText(QStringLiteral("Zoom: ") + QString::number(zoomPercentage, 'f', 2) + QLatin1Char('%'));
}

void ZelCameraWindow::_onUpdateStatusPos(QPoint pos)
{
    // Kept so that each new image can refresh the readout at the cursor.
    m_lastCursorPos = pos;
    // -1 in either coordinate means the cursor left the image, so the three labels are emptied.
    if (pos.x() == -1 || pos.y() == -1) {
        m_xLabel->clear();
        m_yLabel->clear();
        m_pixelValueLabel->clear();
        return;
    }
    m_xLabel->setText(QStringLiteral("X: ") + QString::number(pos.x()));
    m_yLabel->setText(QStringLiteral("Y: ") + QString::number(pos.y()));
    updatePixelValue(pos);
}

void ZelCameraWindow::updatePixelValue(const QPoint& pos)
{
    const ORV_BUFFER_INFO& info = m_lastDisplay;
    // With no image, or a position outside it, the label keeps its last text.
    if (!m_lastImage || !info.pixels || pos.x() < 0 || pos.y() < 0)
        return;
    if (quint64(pos.x()) >= info.width || quint64(pos.y()) >= info.height)
        return;
    // Row-major index: at (3, 2) in an image 640 pixels wide, n = 2 × 640 + 3 = 1283.
    const quint64 n = quint64(pos.y()) * info.width + quint64(pos.x());
    if (ZelUtil::IsColorFormat(info.pixelType)) {
        // Colour display buffers hold 4 bytes per pixel in B, G, R order, so pixel 1283 starts at
        // byte 5132.
        const auto* bgr = static_cast<const uint8_t*>(info.pixels) + n * 4;
        m_pixelValueLabel->setText(QStringLiteral("RGB: R=%1 G=%2 B=%3").arg(bgr[2]).arg(bgr[1]).arg(bgr[0]));
        return;
    }
    const int bits = ZelUtil::GetBitsPerPixel(info.pixelType);
    quint64 value;
    // 12- and 16-bit values are read as 16-bit words from secondBlock. A 12-bit value sits in the
    // top bits and is shifted down by 4, so the word 0xFFF0 shows 4095.
    if ((bits == 12 || bits == 16) && info.secondBlock) {
        const quint16 word = static_cast<const quint16*>(info.secondBlock)[n];
        value = bits == 12 ? quint64(word >> 4) : quint64(word);
    } else {
        // Any other case reads one byte per pixel from the display buffer.
        value = static_cast<const uint8_t*>(info.pixels)[n];
    }
    m_pixelValueLabel->setText(QStringLiteral("Mono: ") + QString::number(value));
}

void ZelCameraWindow::_onShowFeatureTree()
{
    // A hidden dock is shown and a floating one is docked again; a visible docked one stays as it
    // is.
    if (m_dock->isHidden())
        m_dock->show();
    else if (m_dock->isFloating())
        m_dock->setFloating(false);
}

void ZelCameraWindow::_onRefreshClicked()
{
    ZelFeatureManager* remote = m_camera->remoteDeviceFeatures;
    if (!remote) {
        m_propertyWidget->refreshCurrentTree();
        return;
    }
    // A running stream keeps its transport-layer lock.
    if (m_stream && m_stream->IsStarted()) {
        m_propertyWidget->refreshCurrentTree();
        return;
    }
    // A missing or unreadable TLParamsLocked counts as 0, so nothing is unlocked.
    QVariant locked(qint64(0));
    if (!remote->GetValue("TLParamsLocked", locked))
        locked = qint64(0);
    const bool wasLocked = locked.toULongLong() == 1;
    // A lock of 1 is lifted only for the refresh and set again after it; any other value is left
    // untouched.
    if (wasLocked)
        remote->SetValue("TLParamsLocked", QVariant(qint64(0)));
    m_propertyWidget->refreshCurrentTree();
    if (wasLocked)
        remote->SetValue("TLParamsLocked", QVariant(qint64(1)));
}

void ZelCameraWindow::_onStreamError(int error)
{
    // Nothing is reported after a disconnect or once the stream has stopped.
    if (m_disconnected || !m_stream || !m_stream->IsStarted())
        return;
    // A wait that ran out is no fault: long exposures, low frame rates and
    // triggers all leave the producer's wait without an image.
    if (error == ORV_ERROR_TIMEOUT)
        return;
    // One notice per start, however many waits failed before the stop.
    if (m_streamErrorShown)
        return;
    // Reset in startStream, so each run can show one notice.
    m_streamErrorShown = true;
    _onAcquisitionError(error);
}

void ZelCameraWindow::_onAcquisitionError(int error)
{
    // Stops the stream before the dialog, so no further errors or images arrive while the dialog
    // is open.
    Busy busy(this, false);
    stopCapture();
    ZelDialogs::critical(this, QString(),
                         QStringLiteral("<p align='center'>Acquisition Error!<br>%1<br></p>").arg(error));
}
