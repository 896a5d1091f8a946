#ifndef ZELACQTHREADAUTOSAVE_H
#define ZELACQTHREADAUTOSAVE_H

#include "OrvSdk.h"
#include "ZelWorkerThread.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

// Saves copies of the first images of a series as numbered files
// "<prefix><n>.<format>" in the image folder, in the order the images came.
// A series keeps the folder and format that were set when it started.
// Existing files are never overwritten: numbers already taken are skipped.
//
// Every image is copied while fewer than the count were taken, however slow
// the writer is; only the memory of the copies waiting to be written is
// bounded, for all auto-save threads of the process together. An image that
// would exceed the bound, or whose copy fails, is skipped: it does not count
// towards the count. Frames the stream lost while the series is taken (gaps
// in the image IDs) are skipped too, so the skipped total is the number of
// frames missing between the files.
//
// The first file that cannot be written ends the series: what was written
// of it is removed, the copies waiting are released, and the reason is
// reported. A stop request ends the series after the file being written and
// releases the copies still waiting, which are reported as dropped. When a
// series ends early, what was skipped after its last file is no gap in the
// files: the skipped total falls back to the skips before that file.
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

    // Files written, images taken, images skipped and copies dropped by a
    // stop since the last start; once the series ended, the skipped images
    // are those before its last file.
    int SavedCount() const;
    int QueuedCount() const;
    int SkippedCount() const;
    int DroppedCount() const;
    // The folder and format of the series, as fixed at its start.
    QString Folder() const;
    QString Format() const;

    // Why a file could not be written into folder, judged after the write
    // failed and before anything of it was removed: "folder not found",
    // "folder cannot be written", "disk full" (less room left than the
    // file's bytes) or "file could not be written".
    static QString WriteFailureReason(const QString& folder, qint64 fileBytes);

    // Bytes that the waiting copies of all auto-save threads may hold: a
    // quarter of the machine's physical memory unless set; a limit of 0 or
    // less restores that default.
    static qint64 QueueMemoryLimit();
    static void SetQueueMemoryLimit(qint64 bytes);
    static qint64 DefaultQueueMemoryLimit();
    // Bytes the waiting copies of all auto-save threads hold now.
    static qint64 QueuedBytes();
    // Bytes of pixel blocks all auto-save threads keep mapped, waiting
    // copies and blocks kept for reuse; 0 once no series runs.
    static qint64 MappedBytes();

signals:
    void imageSaved();
    // The number of images skipped since the start, whenever it grew:
    // before the next file's imageSaved, at most five times a second while
    // nothing waits to be written; and when the thread ends, where a series
    // that ended early may report fewer (the skips before its last file).
    void imagesSkipped(int total);
    // A file could not be written: the series ended (reason as
    // WriteFailureReason gives it, folder of the series).
    void saveFailed(QString reason, QString folder);
    // A stop request ended the series with count copies not written.
    void imagesDropped(int count);

protected:
    void run() override;

private:
    QString nextFilePath();
    void releaseQueued();
    void releaseImage(ORV_BUFFER_INFO& image);
    // Counts an image not copied; under queueMutex.
    void skipImages(int n);
    void reportSkipped();
    // A pixel block of size bytes, one kept ready when there is; under
    // queueMutex.
    void* takeBlock(quint32 size);
    // Keeps a block for the next copies when the series wants it; under
    // queueMutex.
    bool keepBlock(void* block, quint32 size);
    // Maps the blocks the series keeps ready; run's thread.
    void topUpBlocks();
    void unmapFreeBlocks();

    // A copy waiting to be written, and the images skipped before it was
    // taken; a copy without pixels asks the writer to stop.
    struct Waiting {
        ORV_BUFFER_INFO image;
        int skippedBefore;
    };
    QList<Waiting> queue;
    mutable std::mutex queueMutex;
    std::condition_variable queueCondition;
    bool accepting = false;
    int queuedCount = 0;
    int savedCount = 0;
    int skippedCount = 0;
    int skippedBeforeWritten = 0; // before the last file written
    int droppedCount = 0;
    int reportedSkipped = 0; // run's thread only
    int maxCount = 0;
    int fileNumber = 0;
    bool haveLastId = false;
    quint64 lastImageId = 0;
    quint32 blockSize = 0; // of the last image offered
    QString filePrefix;
    QString folder;
    QString format;
    // Blocks of released copies, kept for the next copies of the series.
    std::vector<std::pair<void*, quint32>> freeBlocks;
};

#endif // ZELACQTHREADAUTOSAVE_H
