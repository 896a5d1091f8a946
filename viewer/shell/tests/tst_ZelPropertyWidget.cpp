/*
 * Tests the camera property panel: its feature tabs, read-only locking, button states and signals,
 * automatic-save controls, visibility filter, invalidation, polling, completer and tree release.
 * Settings live in a temporary home set once for the whole run. init() builds a simulated camera
 * rig and wraps its five modules in feature managers, which makePanel() hands to a new panel.
 * cleanup() drops them again, the rig last. One test runs this same program as separate viewer
 * processes with "--count-box", which main() answers by printing the count box's value instead of
 * running the tests.
 */
#include "../../core/tests/TestHome.h"
#include "SimCameraRig.h"
#include "ZelAppSettings.h"
#include "ZelDialogs.h"
#include "ZelFeatureManager.h"
#include "ZelFeatureTreeModel.h"
#include "ZelFeatureTreeWidget.h"
#include "ZelPropertyWidget.h"
#include "ZelSearchLineEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {

// main() compares its first argument with this same string, so child runs reach the count-box
// branch.
const char* const countBoxArgument = "--count-box";

QModelIndex findRow(const QAbstractItemModel* model, const QString& name)
{
    // Searches the whole tree for an exact match of the feature name and takes the first hit only.
    const QModelIndexList hits = model->match(model->index(0, 0), ZelFeatureTreeModel::FeatureNameRole, name, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    // An invalid index stands for "not shown", which several tests check with isValid().
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QStringList tabTitles(const QTabWidget* tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

} // namespace

class TestPropertyWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    std::unique_ptr<SimCameraRig> rig;
    // One manager per module of the rig; cleanup() resets them in reverse order before the rig
    // they were built from.
    std::unique_ptr<ZelFeatureManager> remote, system, iface, device, stream;

    ZelAppSettings* settings() { return ZelAppSettings::instance(); }

    std::unique_ptr<ZelPropertyWidget> makePanel(bool readOnly = false, bool withStream = true)
    {
        auto panel = std::make_unique<ZelPropertyWidget>();
        // Without a stream, the fifth manager is null and the panel is told no stream exists.
        panel->setFeatureManagers(remote.get(), system.get(), iface.get(), device.get(),
                                  withStream ? stream.get() : nullptr, readOnly, withStream);
        panel->show();
        return panel;
    }

    // Runs this program as a viewer started anew in home: a panel whose count
    // box is set to count as the operator does (none: left as read); gives
    // what the box shows, -1 when the run failed.
    static int countBoxOfANewRun(const QString& home, int count = 0)
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child's settings go into the given home, so successive runs share one settings file
        // while the test's own stays untouched.
        environment.insert("HOME", home);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Removed so the XDG variables cannot point the child's config or documents locations
        // outside the given HOME.
        environment.remove("XDG_CONFIG_HOME");
        environment.remove("XDG_DOCUMENTS_DIR");
        run.setProcessEnvironment(environment);
        QStringList arguments{QString::fromLatin1(countBoxArgument)};
        // A count of 0 passes no number, and the child only reports what the box read from
        // settings.
        if (count > 0)
            arguments << QString::number(count);
        run.start(QCoreApplication::applicationFilePath(), arguments);
        // A child that hangs past 120 s, crashes or exits nonzero gives -1.
        if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return -1;
        // Multiline matching finds the "count box: N" line even among other output lines.
        const QRegularExpression shown(QStringLiteral("^count box: (\\d+)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = shown.match(QString::fromLocal8Bit(run.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        // The settings live in a home of their own.
        useTestHome(home.path());
    }

    void init()
    {
        // Every test starts at visibility 2 and a count of 16; automaticSaving() expects exactly
        // 16.
        settings()->setValue("Settings", "FeatureVisibility", 2);
        settings()->setValue("Settings", "AutoSaveCount", 16);
        rig = std::make_unique<SimCameraRig>();
        // On failure, the rig's problems are joined into one message.
        QVERIFY2(rig->ready(), qPrintable(rig->problems().join("; ")));
        remote = std::make_unique<ZelFeatureManager>(rig->remote, nullptr);
        system = std::make_unique<ZelFeatureManager>(rig->system, nullptr);
        iface = std::make_unique<ZelFeatureManager>(rig->iface, nullptr);
        device = std::make_unique<ZelFeatureManager>(rig->device, nullptr);
        QVERIFY(rig->camera.stream);
        stream = std::make_unique<ZelFeatureManager>(rig->camera.stream, nullptr);
    }

    void cleanup()
    {
        stream.reset();
        device.reset();
        iface.reset();
        system.reset();
        remote.reset();
        rig.reset();
    }

    void visibilityIsClampedAndNotWrittenBack_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // Out-of-range values are clamped for display: 7 shows as 2, -1 as 0, 1 as itself.
        QTest::newRow("7") << 7 << 2;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("1") << 1 << 1;
    }

    void visibilityIsClampedAndNotWrittenBack()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        settings()->setValue("Settings", "FeatureVisibility", stored);
        ZelPropertyWidget panel;
        QCOMPARE(panel.form().cmbVisibility->currentIndex(), shown);
        QCOMPARE(panel.form().cmbVisibility->currentText(),
                 QStringList({"Beginner", "Expert", "Guru"}).at(shown));
        // The clamped value is only shown; the stored setting keeps the out-of-range number.
        QCOMPARE(settings()->value("Settings", "FeatureVisibility").toInt(), stored);
        // A panel given no feature managers has no tabs.
        QCOMPARE(panel.form().featureTreeTabWidgets->count(), 0);
    }

    void countSurvivesARestart_data()
    {
        QTest::addColumn<int>("count");
        // Values above 10000 up to the settings maximum, which each have to survive a restart
        // unchanged.
        QTest::newRow("10001") << 10001;
        QTest::newRow("25000") << 25000;
        QTest::newRow("largest") << ZelAppSettings::AutoSaveCountMax;
    }

    // The count the operator chose is what the next start of the viewer
    // shows: each run is a process of its own, which writes its settings as
    // it ends, and the next one reads and repairs them as it starts.
    void countSurvivesARestart()
    {
        QFETCH(int, count);
        QTemporaryDir viewerHome;
        QVERIFY(viewerHome.isValid());
        QCOMPARE(countBoxOfANewRun(viewerHome.path(), count), count);
        // Two further runs that set nothing: the second shows that reading and repairing the
        // stored count at start does not change it as it is written back.
        QCOMPARE(countBoxOfANewRun(viewerHome.path()), count);
        QCOMPARE(countBoxOfANewRun(viewerHome.path()), count);
    }

    void formStartsWithTheStoredCount()
    {
        settings()->setValue("Settings", "AutoSaveCount", 42);
        ZelPropertyWidget panel;
        QCOMPARE(panel.form().spinAutoSaveCount->value(), 42);
        // The box's range goes up to 1000000000.
        QCOMPARE(panel.form().spinAutoSaveCount->maximum(), 1000000000);
        QVERIFY(panel.form().toolBtnSnap->isEnabled());
        QVERIFY(!panel.form().toolBtnStop->isEnabled());
        QVERIFY(!panel.form().toolBtnSave->isEnabled());
        QCOMPARE(panel.objectName(), QString("ZelPropertyWidget"));
        QCOMPARE(panel.windowTitle(), QCoreApplication::applicationName());
    }

    void tabsFollowTheModules()
    {
        auto panel = makePanel();
        QCOMPARE(tabTitles(panel->form().featureTreeTabWidgets),
                 QStringList({"Remote Device", "System", "Interface", "Device", "Data Stream"}));
        QCOMPARE(panel->form().featureTreeTabWidgets->currentIndex(), 0);
        QVERIFY(panel->form().toolBtnStart->isEnabled());
        QVERIFY(panel->form().chkAutoSave->isEnabled());
        // Once only.
        panel->setFeatureManagers(remote.get(), system.get(), nullptr, nullptr, nullptr, false, true);
        QCOMPARE(panel->form().featureTreeTabWidgets->count(), 5);

        auto withoutStream = makePanel(false, false);
        QCOMPARE(tabTitles(withoutStream->form().featureTreeTabWidgets),
                 QStringList({"Remote Device", "System", "Interface", "Device"}));
        // Without a stream, every control that starts acquisition or saving is disabled.
        for (QWidget* w : std::initializer_list<QWidget*>{withoutStream->form().toolBtnStart,
                                                          withoutStream->form().toolBtnSnap,
                                                          withoutStream->form().toolBtnSave,
                                                          withoutStream->form().chkAutoSave,
                                                          withoutStream->form().spinAutoSaveCount})
            QVERIFY(!w->isEnabled());
    }

    void readOnlyCameraLocksOnlyTheRemoteDevice()
    {
        auto panel = makePanel(true);
        QVERIFY(!panel->form().toolBtnStart->isEnabled());
        QVERIFY(!panel->form().chkAutoSave->isEnabled());
        const QAbstractItemModel* remoteModel = panel->treeAt(0)->model();
        // Read-only locks the value column of the remote device tree.
        const QModelIndex grid = findRow(remoteModel, "TestGridValue");
        QVERIFY(!(remoteModel->flags(grid.siblingAtColumn(1)) & Qt::ItemIsEditable));
        const QAbstractItemModel* systemModel = panel->treeAt(1)->model();
        bool editable = false;
        // Scans every category's children in the system tree and stops at the first editable
        // value, proving that the lock does not reach other modules.
        for (int row = 0; row < systemModel->rowCount() && !editable; ++row) {
            const QModelIndex category = systemModel->index(row, 0);
            for (int child = 0; child < systemModel->rowCount(category) && !editable; ++child)
                editable = systemModel->flags(systemModel->index(child, 1, category)) & Qt::ItemIsEditable;
        }
        QVERIFY(editable);
    }

    void acquisitionStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("settings");
        // Columns: state, then whether Start, Stop and the settings button are enabled; state 7
        // behaves like 1, acquiring.
        QTest::newRow("stopped") << 0 << true << false << true;
        QTest::newRow("acquiring") << 1 << false << true << false;
        QTest::newRow("snapped") << 2 << true << true << false;
        QTest::newRow("unknown keeps acquiring") << 7 << false << true << false;
    }

    void acquisitionStates()
    {
        QFETCH(int, state);
        QFETCH(bool, start);
        QFETCH(bool, stop);
        QFETCH(bool, settings);
        ZelPropertyWidget panel;
        // State 1 first, so each row is checked as a change away from acquiring.
        panel.setAcquisitionState(1);
        panel.setAcquisitionState(state);
        QCOMPARE(panel.form().toolBtnStart->isEnabled(), start);
        QCOMPARE(panel.form().toolBtnStop->isEnabled(), stop);
        QCOMPARE(panel.form().toolBtnSaveLoadSettings->isEnabled(), settings);
        panel.setSaveEnabled(true);
        QVERIFY(panel.form().toolBtnSave->isEnabled());
        panel.setSaveEnabled(false);
        QVERIFY(!panel.form().toolBtnSave->isEnabled());
    }

    void buttonsBecomeSignals()
    {
        ZelPropertyWidget panel;
        panel.setAcquisitionState(2);
        panel.setSaveEnabled(true);
        panel.show();
        const ZelPropertyWidget::Form& f = panel.form();
        QSignalSpy discover(&panel, &ZelPropertyWidget::discoverButtonClicked);
        QSignalSpy start(&panel, &ZelPropertyWidget::startButtonClicked);
        QSignalSpy snap(&panel, &ZelPropertyWidget::snapButtonClicked);
        QSignalSpy stop(&panel, &ZelPropertyWidget::stopButtonClicked);
        QSignalSpy save(&panel, &ZelPropertyWidget::saveButtonClicked);
        QSignalSpy saveSettings(&panel, &ZelPropertyWidget::saveSettingsButtonClicked);
        QSignalSpy loadSettings(&panel, &ZelPropertyWidget::loadSettingsButtonClicked);
        QSignalSpy refresh(&panel, &ZelPropertyWidget::ButtonRefresh);
        // One click on each of the six buttons is expected to give one signal from each.
        for (QToolButton* b : {f.toolBtnDiscover, f.toolBtnStart, f.toolBtnSnap, f.toolBtnStop, f.toolBtnSave,
                               f.btnRefreshFeatureTree})
            b->click();
        // Settings are saved and loaded while the camera is stopped.
        panel.setAcquisitionState(0);
        // The settings button only works in state 0; clicking it and triggering its second action
        // are expected to give the save and the load signal once each.
        f.toolBtnSaveLoadSettings->click();
        QCOMPARE(f.toolBtnSaveLoadSettings->actions().size(), 2);
        f.toolBtnSaveLoadSettings->actions().at(1)->trigger();
        int signal = 0;
        for (QSignalSpy* spy : {&discover, &start, &snap, &stop, &save, &saveSettings, &loadSettings, &refresh}) {
            // On failure, the message is the spy's place in the list, naming the signal that was
            // not emitted exactly once.
            QVERIFY2(spy->count() == 1, QByteArray::number(signal));
            ++signal;
        }
    }

    void automaticSaving()
    {
        ZelPropertyWidget panel;
        panel.show();
        const ZelPropertyWidget::Form& f = panel.form();
        QSignalSpy enable(&panel, &ZelPropertyWidget::autoSaveEnable);
        {
            // A Script with no answer cancels the folder dialog: the box stays unticked and no
            // signal is sent.
            ZelDialogs::Script script;   // cancelled
            f.chkAutoSave->click();
            QCOMPARE(script.count(), 1);
            QCOMPARE(script.last().title, QString("Open Directory"));
        }
        QVERIFY(!f.chkAutoSave->isChecked());
        QCOMPARE(enable.count(), 0);
        {
            ZelDialogs::Script script;
            script.answer(home.path());
            f.chkAutoSave->click();
        }
        QVERIFY(f.chkAutoSave->isChecked());
        QCOMPARE(enable.count(), 1);
        // The signal carries the tick state and the count from init(), 16.
        QCOMPARE(enable.last(), (QVariantList{true, 16}));
        // The chosen folder is stored as the save directory.
        QCOMPARE(settings()->value("Directory", "SaveImageDir").toString(), home.path());
        QVERIFY(!f.spinAutoSaveCount->isEnabled());
        // Three completed saves against a count of 16 give "3/16" and a bar value of 3.
        for (int i = 0; i < 3; ++i)
            panel.OnImageSaveComplete();
        QCOMPARE(f.pbAutoSave->text(), QString("3/16"));
        QCOMPARE(f.pbAutoSave->value(), 3);
        f.chkAutoSave->click();
        // Unticking sends false with the same count and enables the count box again.
        QCOMPARE(enable.last(), (QVariantList{false, 16}));
        QVERIFY(f.spinAutoSaveCount->isEnabled());
        f.spinAutoSaveCount->setValue(20);
        // A changed count is stored right away.
        QCOMPARE(settings()->value("Settings", "AutoSaveCount").toInt(), 20);
    }

    void visibilityChangeRebuildsEveryTree()
    {
        auto panel = makePanel();
        QVERIFY(findRow(panel->treeAt(0)->model(), "TestGuruOnly").isValid());
        // Index 0, Beginner, is stored and removes the guru-only feature from the remote tree; the
        // stream tab still has a model afterwards.
        panel->form().cmbVisibility->setCurrentIndex(0);
        QCOMPARE(settings()->value("Settings", "FeatureVisibility").toInt(), 0);
        QVERIFY(!findRow(panel->treeAt(0)->model(), "TestGuruOnly").isValid());
        QVERIFY(panel->treeAt(4)->model());
    }

    void switchingTabsMovesTheInvalidation()
    {
        auto panel = makePanel();
        QSignalSpy remoteSpy(remote.get(), &ZelFeatureManager::featureInvalidated);
        QSignalSpy deviceSpy(device.get(), &ZelFeatureManager::featureInvalidated);
        // Invalidations of this feature reach the spy only while the remote tab is current.
        remote->RegisterInvalidateCB("TestGridValue");
        QCOMPARE(rig->control(QStringLiteral("feature.set %1 TestGridValue 3").arg(rig->module("remote"))), 0);
        QTRY_COMPARE(remoteSpy.count(), 1);

        // With the device tab current, a remote change gives no further invalidation.
        panel->form().featureTreeTabWidgets->setCurrentIndex(3);
        QCOMPARE(rig->control(QStringLiteral("feature.set %1 TestGridValue 5").arg(rig->module("remote"))), 0);
        QTest::qWait(20);
        QCOMPARE(remoteSpy.count(), 1);
        // The device tab is switched on: its completer lists its own names.
        const QStringList names = static_cast<QStringListModel*>(panel->searchCompleter()->model())->stringList();
        QCOMPARE(names, panel->treeAt(3)->displayNames());

        // Back on the remote tab, invalidations arrive again.
        panel->form().featureTreeTabWidgets->setCurrentIndex(0);
        QCOMPARE(rig->control(QStringLiteral("feature.set %1 TestGridValue 7").arg(rig->module("remote"))), 0);
        QTRY_COMPARE(remoteSpy.count(), 2);
        remote->UnregisterInvalidateCB("TestGridValue");
    }

    void pollingRequestsReachTheRemoteTreeOnly()
    {
        auto panel = makePanel();
        ZelFeatureTreeWidget* tree = panel->treeAt(0);
        QCOMPARE(rig->control(QStringLiteral("feature.set %1 TestGridValue 9").arg(rig->module("remote"))), 0);
        // The condition is false for the value 9, so the tree keeps showing the old value 1; with
        // "> 1" it holds and the tree refreshes to 9.
        panel->OnInvalidateRequested("TestGridValue", "TestGridValue > 100");
        QCOMPARE(findRow(tree->model(), "TestGridValue").siblingAtColumn(1).data().toString(), QString("1"));
        panel->OnInvalidateRequested("TestGridValue", "TestGridValue > 1");
        QCOMPARE(findRow(tree->model(), "TestGridValue").siblingAtColumn(1).data().toString(), QString("9"));
        ZelPropertyWidget empty;
        // A panel without trees and an empty condition; the test only requires that the call
        // returns.
        empty.OnInvalidateRequested("TestGridValue", QString());
    }

    void updateXMLRebuildsTheRemoteDeviceTree()
    {
        auto panel = makePanel();
        QVERIFY(!findRow(panel->treeAt(0)->model(), "UpdatedFeatureCounter").isValid());
        const QAbstractItemModel* deviceModel = panel->treeAt(3)->model();
        const QModelIndex update = findRow(deviceModel, "UpdateXML");
        QVERIFY(update.isValid());
        // Executing UpdateXML in the device tree rebuilds the remote tree, which then shows the
        // new feature, and the completer follows it.
        QVERIFY(panel->treeAt(3)->model()->setData(update.siblingAtColumn(1), true, Qt::EditRole));
        QVERIFY(findRow(panel->treeAt(0)->model(), "UpdatedFeatureCounter").isValid());
        const QStringList names = static_cast<QStringListModel*>(panel->searchCompleter()->model())->stringList();
        QCOMPARE(names, panel->treeAt(0)->displayNames());

        // A device reset executed in the remote device's tree reaches the camera window.
        QSignalSpy reset(panel.get(), &ZelPropertyWidget::deviceResetCommandExecute);
        // DeviceReset is forwarded from the remote device tree only; the same command in the
        // device tree sends nothing, hence a count of 1.
        panel->treeAt(0)->onCommandFeatureClicked("DeviceReset");
        panel->treeAt(3)->onCommandFeatureClicked("DeviceReset");
        QCOMPARE(reset.count(), 1);
    }

    void completerOffersMatchesAnywhereInTheName()
    {
        auto panel = makePanel();
        QCompleter* completer = panel->searchCompleter();
        QCOMPARE(completer->filterMode(), Qt::MatchContains);
        QCOMPARE(completer->caseSensitivity(), Qt::CaseInsensitive);
        // Matching is by substring and ignores case, so every completion has to contain "expo".
        completer->setCompletionPrefix("expo");
        QVERIFY(completer->completionCount() > 0);
        // setCurrentRow() returns false past the last completion, which ends the loop.
        for (int i = 0; completer->setCurrentRow(i); ++i)
            QVERIFY(completer->currentCompletion().contains("expo", Qt::CaseInsensitive));
    }

    void releaseLeavesTabsWithoutModels()
    {
        auto panel = makePanel();
        // After release, every tab has no model, and refreshing or switching tabs on empty trees
        // must still return.
        panel->releaseFeatureTrees();
        for (int tab = 0; tab < panel->form().featureTreeTabWidgets->count(); ++tab)
            QVERIFY(!panel->treeAt(tab)->model());
        panel->refreshCurrentTree();
        panel->form().featureTreeTabWidgets->setCurrentIndex(2);
    }
};

// "--count-box [N]": a run of countBoxOfANewRun.
int main(int argc, char** argv)
{
    // Child mode: no test runs; the panel reads the stored count, optionally takes the given one,
    // prints it and exits with 0.
    if (argc >= 2 && qstrcmp(argv[1], countBoxArgument) == 0) {
        QApplication app(argc, argv);
        ZelPropertyWidget panel;
        QSpinBox* box = panel.form().spinAutoSaveCount;
        if (argc >= 3)
            box->setValue(QByteArray(argv[2]).toInt());
        std::printf("count box: %d\n", box->value());
        return 0;
    }
    QApplication app(argc, argv);
    // Fixed 96 DPI keeps widget and font sizes the same on every machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPropertyWidget test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ZelPropertyWidget.moc"
