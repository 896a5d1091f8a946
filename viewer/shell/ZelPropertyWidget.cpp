/*
 * Builds and runs the property panel of the viewer: a row of acquisition buttons, a row of auto
 * save and search controls, and one tab of feature trees for each feature manager it is given.
 * Button clicks and settings actions go out again as the widget's own signals, and progress from
 * the auto save series comes back in through the On slots. setFeatureManagers must run once before
 * the trees, the completer and the tab-change handling do anything. The visibility level and auto
 * save count are kept in ZelAppSettings, and each rebuild of the trees refreshes the search
 * completer from the current tab's names.
 */
#include "ZelPropertyWidget.h"

#include "ZelAppSettings.h"
#include "ZelDialogs.h"
#include "ZelFeatureManager.h"
#include "ZelFeatureTreeWidget.h"
#include "ZelSearchLineEdit.h"
#include "ZelAcqThreadAutoSave.h"
#include "ZelUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QProgressBar>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Room on each side of the progress text.
constexpr int textMargin = 6;

// Makes one of the large toolbar buttons: a 32 by 32 icon with the text under it and a flat look
// until hovered; the parent owns the button.
QToolButton* makeToolButton(QWidget* parent, const char* name, const char* icon, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setText(text);
    return button;
}

} // namespace

ZelPropertyWidget::ZelPropertyWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Form)
    , completer(new QCompleter(this))
{
    buildForm();
    setWindowTitle(QCoreApplication::applicationName());

    // Any stored level outside 0 to 2 is clamped, so a stored 5 selects the last entry, "Guru".
    const int level = qBound(0, ZelAppSettings::instance()->value(QStringLiteral("Settings"),
                                                                    QStringLiteral("FeatureVisibility")).toInt(), 2);
    ui->cmbVisibility->addItems({QStringLiteral("Beginner"), QStringLiteral("Expert"), QStringLiteral("Guru")});
    // The index is set before the signal is connected, so restoring it neither writes the setting
    // back nor rebuilds trees that do not exist yet.
    ui->cmbVisibility->setCurrentIndex(level);
    connect(ui->cmbVisibility, SIGNAL(currentIndexChanged(int)), this, SLOT(_onVisibilityChange(int)));

    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // MatchContains with case ignored lets "gain" offer a name such as "AutoGainTarget" from
    // anywhere in the string.
    completer->setFilterMode(Qt::MatchContains);
    connect(completer, SIGNAL(highlighted(QString)), this, SLOT(_onHighlightSearchedFeature(QString)));
    connect(ui->searchBox, SIGNAL(returnPressed()), this, SLOT(_onSearchBoxReturnPressed()));
    ui->searchBox->setCompleter(completer);

    // These buttons only forward their clicks as the widget's own signals; the owner decides what
    // each one does.
    connect(ui->toolBtnDiscover, SIGNAL(clicked()), this, SIGNAL(discoverButtonClicked()));
    connect(ui->toolBtnSnap, SIGNAL(clicked()), this, SIGNAL(snapButtonClicked()));
    connect(ui->toolBtnSave, SIGNAL(clicked()), this, SIGNAL(saveButtonClicked()));
    connect(ui->toolBtnStart, SIGNAL(clicked()), this, SIGNAL(startButtonClicked()));
    connect(ui->toolBtnStop, SIGNAL(clicked()), this, SIGNAL(stopButtonClicked()));
    connect(ui->chkAutoSave, SIGNAL(clicked(bool)), this, SLOT(_onChkAutoSaveClicked(bool)));
    connect(ui->spinAutoSaveCount, SIGNAL(valueChanged(int)), this, SLOT(_onSpinAutoSaveValueChanged(int)));

    auto* saveSettings = new QAction(QIcon(QStringLiteral(":/res/icon/savesettings.ico")),
                                     tr("Save Settings..."), this);
    auto* loadSettings = new QAction(QIcon(QStringLiteral(":/res/icon/loadsettings.ico")),
                                     tr("Load Settings..."), this);
    connect(saveSettings, SIGNAL(triggered(bool)), this, SIGNAL(saveSettingsButtonClicked()));
    connect(loadSettings, SIGNAL(triggered(bool)), this, SIGNAL(loadSettingsButtonClicked()));
    ui->toolBtnSaveLoadSettings->addAction(saveSettings);
    ui->toolBtnSaveLoadSettings->addAction(loadSettings);
    // The default action runs on a plain click of the split button; load is reached only through
    // its menu.
    ui->toolBtnSaveLoadSettings->setDefaultAction(saveSettings);

    connect(ui->btnRefreshFeatureTree, SIGNAL(clicked()), this, SIGNAL(ButtonRefresh()));

    // Restoring the count is no operator change: it is not written back.
    {
        const QSignalBlocker block(ui->spinAutoSaveCount);
        ui->spinAutoSaveCount->setValue(
            ZelAppSettings::instance()->value(QStringLiteral("Settings"), QStringLiteral("AutoSaveCount"), 16).toInt());
    }
}

ZelPropertyWidget::~ZelPropertyWidget()
{
    // Only the Form holder is deleted here; the widgets it points to sit under this widget and are
    // deleted by Qt's parent ownership.
    delete ui;
}

// Creates every widget the constructor then wires, so it must run before any use of ui; Stop and
// Save start disabled until setAcquisitionState and setSaveEnabled turn them on.
void ZelPropertyWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZelPropertyWidget"));
    resize(625, 540);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMinimumSize(600, 460);
    setMaximumSize(16777215, 16777215);
    setWindowTitle(tr("Property View"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(1, 1, 1, 1);
    ui->frame = new QFrame(this);
    ui->frame->setObjectName(QStringLiteral("frame"));
    ui->frame->setFrameShape(QFrame::StyledPanel);
    ui->frame->setFrameShadow(QFrame::Plain);
    outer->addWidget(ui->frame);

    QFrame* frame = ui->frame;
    auto* inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout_3"));

    auto* firstRow = new QHBoxLayout();
    firstRow->setObjectName(QStringLiteral("horizontalLayout"));
    ui->toolBtnDiscover = makeToolButton(frame, "toolBtnDiscover", ":/res/icon/search.png", tr("Discover"));
    ui->toolBtnStart = makeToolButton(frame, "toolBtnStart", ":/res/icon/start.png", tr("Start"));
    ui->toolBtnSnap = makeToolButton(frame, "toolBtnSnap", ":/res/icon/snap.png", tr("Snap/Pause"));
    ui->toolBtnStop = makeToolButton(frame, "toolBtnStop", ":/res/icon/stop.png", tr("Stop"));
    ui->toolBtnStop->setEnabled(false);
    ui->toolBtnSave = makeToolButton(frame, "toolBtnSave", ":/res/icon/save.png", tr("Save"));
    ui->toolBtnSave->setEnabled(false);
    for (QToolButton* button : {ui->toolBtnDiscover, ui->toolBtnStart, ui->toolBtnSnap, ui->toolBtnStop,
                                ui->toolBtnSave})
        firstRow->addWidget(button);
    firstRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->toolBtnSaveLoadSettings = new QToolButton(frame);
    ui->toolBtnSaveLoadSettings->setObjectName(QStringLiteral("toolBtnSaveLoadSettings"));
    ui->toolBtnSaveLoadSettings->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->toolBtnSaveLoadSettings->setMinimumSize(0, 0);
    ui->toolBtnSaveLoadSettings->setIconSize(QSize(32, 32));
    ui->toolBtnSaveLoadSettings->setPopupMode(QToolButton::MenuButtonPopup);
    ui->toolBtnSaveLoadSettings->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->toolBtnSaveLoadSettings->setAutoRaise(true);
    ui->toolBtnSaveLoadSettings->setArrowType(Qt::NoArrow);
    ui->toolBtnSaveLoadSettings->setText(QStringLiteral("..."));
    firstRow->addWidget(ui->toolBtnSaveLoadSettings);
    inner->addLayout(firstRow);

    auto* secondRow = new QHBoxLayout();
    secondRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    ui->cmbVisibility = new QComboBox(frame);
    ui->cmbVisibility->setObjectName(QStringLiteral("cmbVisibility"));
    ui->cmbVisibility->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->cmbVisibility->setMinimumWidth(120);
    secondRow->addWidget(ui->cmbVisibility);
    ui->btnRefreshFeatureTree = new QToolButton(frame);
    ui->btnRefreshFeatureTree->setObjectName(QStringLiteral("btnRefreshFeatureTree"));
    ui->btnRefreshFeatureTree->setIcon(QIcon(QStringLiteral(":/res/icon/refresh.png")));
    ui->btnRefreshFeatureTree->setAutoRaise(true);
    secondRow->addWidget(ui->btnRefreshFeatureTree);
    ui->chkAutoSave = new QCheckBox(tr("Auto Save"), frame);
    ui->chkAutoSave->setObjectName(QStringLiteral("chkAutoSave"));
    ui->chkAutoSave->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    secondRow->addWidget(ui->chkAutoSave);
    ui->spinAutoSaveCount = new QSpinBox(frame);
    ui->spinAutoSaveCount->setObjectName(QStringLiteral("spinAutoSaveCount"));
    ui->spinAutoSaveCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->spinAutoSaveCount->setMinimumWidth(60);
    ui->spinAutoSaveCount->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    ui->spinAutoSaveCount->setGroupSeparatorShown(false);
    // The upper bound comes from ZelAppSettings so the spin box cannot offer more than it accepts;
    // the 16 here is overwritten by the stored count in the constructor.
    ui->spinAutoSaveCount->setRange(1, ZelAppSettings::AutoSaveCountMax);
    ui->spinAutoSaveCount->setValue(16);
    secondRow->addWidget(ui->spinAutoSaveCount);
    ui->pbAutoSave = new QProgressBar(frame);
    ui->pbAutoSave->setObjectName(QStringLiteral("pbAutoSave"));
    ui->pbAutoSave->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui->pbAutoSave->setValue(0);
    ui->pbAutoSave->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    ui->pbAutoSave->setTextVisible(true);
    ui->pbAutoSave->setInvertedAppearance(false);
    // An empty format keeps the bar blank until a series reports progress through setAutoSaveText.
    ui->pbAutoSave->setFormat(QString());
    secondRow->addWidget(ui->pbAutoSave);
    ui->searchBox = new ZelSearchLineEdit(frame);
    ui->searchBox->setObjectName(QStringLiteral("searchBox"));
    ui->searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->searchBox->setMinimumWidth(200);
    secondRow->addWidget(ui->searchBox);
    inner->addLayout(secondRow);

    ui->featureTreeTabWidgets = new QTabWidget(frame);
    ui->featureTreeTabWidgets->setObjectName(QStringLiteral("featureTreeTabWidgets"));
    ui->featureTreeTabWidgets->setTabPosition(QTabWidget::North);
    ui->featureTreeTabWidgets->setTabShape(QTabWidget::Rounded);
    ui->featureTreeTabWidgets->setDocumentMode(false);
    inner->addWidget(ui->featureTreeTabWidgets);
}

ZelFeatureTreeWidget* ZelPropertyWidget::treeAt(int tab) const
{
    // QTabWidget::widget gives null for an index out of range, including the -1 of an empty tab
    // widget, and qobject_cast gives null for a page that is no feature tree, so callers must
    // check the result.
    return qobject_cast<ZelFeatureTreeWidget*>(ui->featureTreeTabWidgets->widget(tab));
}

ZelFeatureTreeWidget* ZelPropertyWidget::currentTree() const
{
    return treeAt(ui->featureTreeTabWidgets->currentIndex());
}

void ZelPropertyWidget::setFeatureManagers(ZelFeatureManager* remoteDevice, ZelFeatureManager* system,
                                           ZelFeatureManager* interface, ZelFeatureManager* device,
                                           ZelFeatureManager* dataStream, bool readOnly, bool hasDataStream)
{
    // Only the first call builds tabs; later calls, even with other managers, return at once
    // because initialised is never cleared here or in releaseFeatureTrees.
    if (initialised)
        return;
    // Without a data stream, or when read only, images cannot be taken or saved, so Start, Snap,
    // Save and all auto save controls are disabled for good.
    if (readOnly || !hasDataStream) {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->toolBtnStart, ui->toolBtnSnap, ui->toolBtnSave,
                                                          ui->chkAutoSave, ui->spinAutoSaveCount})
            w->setEnabled(false);
    }
    QTabWidget* tabs = ui->featureTreeTabWidgets;
    if (remoteDevice) {
        // Only the remote device tree receives readOnly; the other trees are always built
        // writable.
        remoteDeviceTree = new ZelFeatureTreeWidget(remoteDevice, readOnly, this);
        // Tabs are added only for non-null managers, so a tab index names no fixed manager: with
        // no system or interface manager the device tree sits at index 1.
        tabs->addTab(remoteDeviceTree, tr("Remote Device"));
        connect(remoteDeviceTree, SIGNAL(deviceResetClicked()), this, SIGNAL(deviceResetCommandExecute()));
    }
    if (system)
        tabs->addTab(new ZelFeatureTreeWidget(system, false, this), tr("System"));
    if (interface)
        tabs->addTab(new ZelFeatureTreeWidget(interface, false, this), tr("Interface"));
    if (device) {
        auto* deviceTree = new ZelFeatureTreeWidget(device, false, this);
        tabs->addTab(deviceTree, tr("Device"));
        connect(deviceTree, SIGNAL(updateXMLClicked()), this, SLOT(OnUpdateXML()));
    }
    if (dataStream)
        tabs->addTab(new ZelFeatureTreeWidget(dataStream, false, this), tr("Data Stream"));
    tabs->setCurrentIndex(0);

    // The trees are first filled here at the level shown in the combo box, before the tab signal
    // is connected, so the adds and setCurrentIndex above do not fire _onFeatureTreeWidgetChange.
    rebuildAllTrees(ui->cmbVisibility->currentIndex());
    connect(tabs, SIGNAL(currentChanged(int)), this, SLOT(_onFeatureTreeWidgetChange(int)));
    ui->btnRefreshFeatureTree->setEnabled(true);

    // At start the remote device is tab 0 and the current tab, so its manager alone has
    // invalidation on, the same as _onFeatureTreeWidgetChange gives when a tab is picked.
    if (remoteDevice)
        remoteDevice->EnableInvalidation(true);
    for (ZelFeatureManager* other : {system, interface, device, dataStream}) {
        if (other)
            other->EnableInvalidation(false);
    }
    initialised = true;
}

// Drops the models of all trees and stops tab-change handling, but leaves the tabs in place and
// initialised set.
void ZelPropertyWidget::releaseFeatureTrees()
{
    if (!initialised)
        return;
    if (remoteDeviceTree)
        disconnect(remoteDeviceTree, SIGNAL(deviceResetClicked()), this, SIGNAL(deviceResetCommandExecute()));
    disconnect(ui->featureTreeTabWidgets, SIGNAL(currentChanged(int)), this, SLOT(_onFeatureTreeWidgetChange(int)));
    for (int tab = 0; tab < ui->featureTreeTabWidgets->count(); ++tab) {
        if (ZelFeatureTreeWidget* tree = treeAt(tab))
            tree->releaseModel();
    }
}

void ZelPropertyWidget::refreshCurrentTree()
{
    if (ZelFeatureTreeWidget* tree = currentTree())
        tree->refreshWatchedFeatures();
}

// State 0 enables Start and the settings button with Stop off; state 1 enables only Stop; state 2
// enables both Start and Stop with settings off; any other value changes nothing.
void ZelPropertyWidget::setAcquisitionState(int state)
{
    switch (state) {
    case 0:
        ui->toolBtnStart->setEnabled(true);
        ui->toolBtnStop->setEnabled(false);
        ui->toolBtnSaveLoadSettings->setEnabled(true);
        break;
    case 1:
        ui->toolBtnStart->setEnabled(false);
        ui->toolBtnStop->setEnabled(true);
        ui->toolBtnSaveLoadSettings->setEnabled(false);
        break;
    case 2:
        ui->toolBtnStart->setEnabled(true);
        ui->toolBtnStop->setEnabled(true);
        ui->toolBtnSaveLoadSettings->setEnabled(false);
        break;
    default:
        break;
    }
}

void ZelPropertyWidget::setSaveEnabled(bool enable)
{
    ui->toolBtnSave->setEnabled(enable);
}

void ZelPropertyWidget::rebuildAllTrees(int level)
{
    for (int tab = 0; tab < ui->featureTreeTabWidgets->count(); ++tab) {
        if (ZelFeatureTreeWidget* tree = treeAt(tab))
            tree->rebuildModel(level, tab == 0, false);
    }
    // The visible names depend on the level, so the completer is refreshed after every rebuild.
    updateCompleter();
}

void ZelPropertyWidget::updateCompleter()
{
    ZelFeatureTreeWidget* tree = currentTree();
    // The completer deletes the list it held, since it is that list's parent.
    completer->setModel(new QStringListModel(tree ? tree->displayNames() : QStringList(), completer));
}

void ZelPropertyWidget::_onVisibilityChange(int newVisibility)
{
    // The level is stored before the rebuild, so it is kept even if rebuilding is slow or fails.
    ZelAppSettings::instance()->setValue(QStringLiteral("Settings"), QStringLiteral("FeatureVisibility"), newVisibility);
    rebuildAllTrees(newVisibility);
}

void ZelPropertyWidget::_onFeatureTreeWidgetChange(int index)
{
    updateCompleter();
    for (int tab = 0; tab < ui->featureTreeTabWidgets->count(); ++tab) {
        if (ZelFeatureTreeWidget* tree = treeAt(tab))
            tree->enableInvalidation(tab == index);
    }
    refreshCurrentTree();
}

void ZelPropertyWidget::_onHighlightSearchedFeature(QString text)
{
    // This runs as the user moves through the popup, with the full name the completer offers,
    // while the slot below uses whatever was typed.
    if (ZelFeatureTreeWidget* tree = currentTree())
        tree->highlightFeature(text);
}

void ZelPropertyWidget::_onSearchBoxReturnPressed()
{
    if (ZelFeatureTreeWidget* tree = currentTree())
        tree->highlightFeature(ui->searchBox->text());
}

int ZelPropertyWidget::autoSaveCount() const
{
    // cleanText drops any prefix or suffix before parsing, and toInt yields 0 for text it cannot
    // read.
    return ui->spinAutoSaveCount->cleanText().toInt();
}

// Runs only on user clicks; the box is unchecked by code under a QSignalBlocker on every path that
// aborts a start, so no path re-enters this slot.
void ZelPropertyWidget::_onChkAutoSaveClicked(bool bChecked)
{
    const int count = autoSaveCount();
    // Unchecking ends a series: the count is unlocked and the owner is told to stop, with the
    // count passed along.
    if (!bChecked) {
        ui->spinAutoSaveCount->setEnabled(true);
        emit autoSaveEnable(false, count);
        return;
    }
    ZelAppSettings* settings = ZelAppSettings::instance();
    const QString start = settings->value(QStringLiteral("Directory"), QStringLiteral("SaveImageDir")).toString();
    const QString folder = ZelDialogs::getExistingDirectory(this, tr("Open Directory"), start,
                                                            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty result means the dialog was closed without a choice, so the box is unchecked again
    // and nothing starts.
    if (folder.isEmpty()) {
        const QSignalBlocker block(ui->chkAutoSave);
        ui->chkAutoSave->setChecked(false);
        return;
    }
    // Counters, stop reason and tooltip are reset before the folder test, so a failure below shows
    // only its own reason, for example "0/16 stopped: ..." with a count of 16.
    resetAutoSaveProgress(count);
    // A folder that takes no file starts no series; the progress says why
    // rather than what an earlier series did.
    if (!ZelUtil::TestDirWritable(folder)) {
        {
            const QSignalBlocker block(ui->chkAutoSave);
            ui->chkAutoSave->setChecked(false);
        }
        autoSaveStop = ZelAcqThreadAutoSave::WriteFailureReason(folder, 0);
        const QString why = tr("Auto Save cannot start: %1 (%2).").arg(autoSaveStop, folder);
        ui->pbAutoSave->setToolTip(why);
        showAutoSaveProgress(0);
        ZelDialogs::critical(this, tr("Auto Save"), why);
        return;
    }
    // The folder is stored only once it has proved writable, so the next dialog opens there.
    settings->setValue(QStringLiteral("Directory"), QStringLiteral("SaveImageDir"), folder);
    // The count is locked while a series runs, since the bar's maximum was set from it.
    ui->spinAutoSaveCount->setEnabled(false);
    setAutoSaveText(QString());
    emit autoSaveEnable(true, count);
}

void ZelPropertyWidget::resetAutoSaveProgress(int count)
{
    ui->pbAutoSave->setValue(0);
    // The maximum is the series length, so a count of 16 gives a bar from 0 to 16.
    ui->pbAutoSave->setMaximum(count);
    autoSaveSkipped = 0;
    autoSaveDropped = 0;
    autoSaveStop.clear();
    ui->pbAutoSave->setToolTip(QString());
}

void ZelPropertyWidget::_onSpinAutoSaveValueChanged(int value)
{
    // Every change is saved at once; the constructor's restore is kept out by its signal blocker.
    ZelAppSettings::instance()->setValue(QStringLiteral("Settings"), QStringLiteral("AutoSaveCount"), value);
}

void ZelPropertyWidget::OnImageSaveComplete()
{
    const int value = ui->pbAutoSave->value() + 1;
    // The bar is held at its maximum, while the text gets the unclamped count: after a 17th save
    // with a maximum of 16 the bar stays full and the text reads "17/16".
    ui->pbAutoSave->setValue(qMin(value, ui->pbAutoSave->maximum()));
    showAutoSaveProgress(value);
}

void ZelPropertyWidget::OnImagesSkipped(int total)
{
    // The value received replaces the stored one rather than being added to it, so the sender must
    // pass a running total.
    autoSaveSkipped = total;
    showAutoSaveProgress(ui->pbAutoSave->value());
}

void ZelPropertyWidget::OnAutoSaveFailed(QString reason, QString folder)
{
    const int saved = ui->pbAutoSave->value();
    autoSaveStop = reason;
    showAutoSaveProgress(saved);
    // With 5 saved of 16 this reads "Auto Save stopped after 5 of 16 images: " and then the reason
    // and folder.
    const QString why = tr("Auto Save stopped after %1 of %2 images: %3 (%4).")
                            .arg(saved)
                            .arg(ui->pbAutoSave->maximum())
                            .arg(reason, folder);
    ui->pbAutoSave->setToolTip(why);
    {
        const QSignalBlocker block(ui->chkAutoSave);
        ui->chkAutoSave->setChecked(false);
    }
    // The spin box is unlocked and the stop signal sent before the modal dialog, so the panel is
    // already in its idle state while the dialog waits.
    ui->spinAutoSaveCount->setEnabled(true);
    emit autoSaveEnable(false, autoSaveCount());
    ZelDialogs::critical(this, tr("Auto Save"), why);
}

void ZelPropertyWidget::OnImagesDropped(int count)
{
    autoSaveDropped = count;
    showAutoSaveProgress(ui->pbAutoSave->value());
}

void ZelPropertyWidget::showAutoSaveProgress(int saved)
{
    // The text is built from parts that appear only when set: saved 5 of 16 with 2 skipped and 1
    // dropped gives "5/16 (2 skipped, 1 dropped)", and a stop reason adds " stopped: " and the
    // reason.
    QString text = QStringLiteral("%1/%2").arg(saved).arg(ui->pbAutoSave->maximum());
    QStringList notes;
    if (autoSaveSkipped > 0)
        notes << tr("%1 skipped").arg(autoSaveSkipped);
    if (autoSaveDropped > 0)
        notes << tr("%1 dropped").arg(autoSaveDropped);
    if (!notes.isEmpty())
        text += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!autoSaveStop.isEmpty())
        text += tr(" stopped: %1").arg(autoSaveStop);
    setAutoSaveText(text);
}

void ZelPropertyWidget::setAutoSaveText(const QString& text)
{
    // The style wraps a text wider than the bar into lines it then cuts:
    // the bar grows to hold it on one line.
    QProgressBar* bar = ui->pbAutoSave;
    bar->setFormat(text);
    QStyleOptionProgressBar option;
    option.initFrom(bar);
    // The text width plus textMargin on both sides, 12 pixels in all, is passed through the style
    // so that the bar's own frame and padding are added to it.
    const int textWidth = bar->fontMetrics().horizontalAdvance(text);
    const QSize needed = bar->style()->sizeFromContents(QStyle::CT_ProgressBar, &option,
                                                        QSize(textWidth + 2 * textMargin, bar->sizeHint().height()),
                                                        bar);
    // An empty text drops the minimum to 0, so the bar can shrink back once a series is cleared.
    bar->setMinimumWidth(text.isEmpty() ? 0 : needed.width());
}

void ZelPropertyWidget::OnInvalidateRequested(QString featureName, QString condition)
{
    // Invalidation requests are passed on only to the remote device tree and are ignored when no
    // such tree exists.
    if (remoteDeviceTree)
        remoteDeviceTree->invalidateFeature(featureName, condition);
}

// Although connected to the device tree's updateXMLClicked, this rebuilds the remote device tree
// at the current level, with the second and third arguments true.
void ZelPropertyWidget::OnUpdateXML()
{
    if (!remoteDeviceTree)
        return;
    remoteDeviceTree->rebuildModel(ui->cmbVisibility->currentIndex(), true, true);
    // The search offers the new description's names.
    updateCompleter();
}
