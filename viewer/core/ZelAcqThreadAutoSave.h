#ifndef ZELACQTHREADAUTOSAVE_H
#define ZELACQTHREADAUTOSAVE_H

#include "OrvSdk.h"
#include "ZelWorkerThread.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>

// Saves copies of the first images of a run as numbered files
// "<prefix><n>.<format>" in the image folder, in the order the images came.
// Existing files are never overwritten: numbers already taken are skipped.
//
// Every image is copied while fewer than the count were taken, however slow
// the writer is; only the memory of the copies waiting to be written is
// bounded, for all auto-save threads of the process together. An image that
// would exceed the bound, or whose copy fails, is skipped: it does not count
// towards the count, and the skipped total is reported.
class ZelAcqThreadAutoSave : public ZelWorkerThread
{
    Q_OBJECT

public:
    explicit ZelAcqThreadAutoSave(QObject* parent = nullptr);
    ~ZelAcqThreadAutoSave() override;

    // Saves the next count images; false while the thread runs.
    bool start(int count, const QString& prefix, QThread::Priority priority);
    // Queues a copy of the image while the thread takes images.
    void storeImage(const ORV_BUFFER_INFO& image);
    void requestStop();
    void waitForEnd() { joinRun(); }

    // Files written, images taken and images skipped since the last start.
    int SavedCount() const;
    int QueuedCount() const;
    int SkippedCount() const;

    // Bytes that the waiting copies of all auto-save threads may hold: a
    // quarter of the machine's physical memory unless set; a limit of 0 or
    // less restores that default.
    static qint64 QueueMemoryLimit();
    static void SetQueueMemoryLimit(qint64 bytes);
    static qint64 DefaultQueueMemoryLimit();
    // Bytes the waiting copies of all auto-save threads hold now.
    static qint64 QueuedBytes();

signals:
    void imageSaved();
    // The number of images skipped since the start, whenever it grew:
    // before the next file's imageSaved, at most five times a second while
    // nothing waits to be written, and when the thread ends.
    void imagesSkipped(int total);

protected:
    void run() override;

private:
    QString nextFilePath();
    void releaseQueued();
    // Counts an image not copied; under queueMutex.
    void skipImage();
    void reportSkipped();

    QList<ORV_BUFFER_INFO> queue;
    mutable std::mutex queueMutex;
    std::condition_variable queueCondition;
    bool accepting = false;
    int queuedCount = 0;
    int savedCount = 0;
    int skippedCount = 0;
    int reportedSkipped = 0; // run's thread only
    int maxCount = 0;
    int fileNumber = 0;
    QString filePrefix;
};

#endif // ZELACQTHREADAUTOSAVE_H
