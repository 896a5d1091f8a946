#include "ZelAcqThreadAutoSave.h"

#include "ZelAppSettings.h"
#include "ZelTrace.h"
#include "ZelUtil.h"

#include <QFileInfo>

#include <unistd.h>

#include <atomic>

namespace {

const char* const runName = "ZelAcqThreadAutoSave::run";
constexpr int skipReportPauseMs = 200;

std::atomic<qint64> limitSetting{0};
// Bytes of the copies that wait in the queues of all auto-save threads.
std::atomic<qint64> heldBytes{0};

bool reserveBytes(qint64 bytes)
{
    const qint64 limit = ZelAcqThreadAutoSave::QueueMemoryLimit();
    qint64 held = heldBytes.load();
    do {
        if (bytes > limit - held)
            return false;
    } while (!heldBytes.compare_exchange_weak(held, held + bytes));
    return true;
}

// Frees a queued copy and gives its bytes back to the bound.
void releaseImage(ORV_BUFFER_INFO& image)
{
    if (image.pixels)
        heldBytes -= qint64(image.size);
    ZelUtil::FreeBufferInfo(&image);
}

} // namespace

ZelAcqThreadAutoSave::ZelAcqThreadAutoSave(QObject* parent)
    : ZelWorkerThread(parent)
{
}

ZelAcqThreadAutoSave::~ZelAcqThreadAutoSave()
{
    requestStop();
    joinRun();
    std::lock_guard<std::mutex> lock(queueMutex);
    releaseQueued();
}

qint64 ZelAcqThreadAutoSave::DefaultQueueMemoryLimit()
{
    static const qint64 limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return qint64(1) << 30;
        return qint64(pages) * qint64(pageSize) / 4;
    }();
    return limit;
}

qint64 ZelAcqThreadAutoSave::QueueMemoryLimit()
{
    const qint64 limit = limitSetting.load();
    return limit > 0 ? limit : DefaultQueueMemoryLimit();
}

void ZelAcqThreadAutoSave::SetQueueMemoryLimit(qint64 bytes)
{
    limitSetting.store(bytes > 0 ? bytes : 0);
}

qint64 ZelAcqThreadAutoSave::QueuedBytes()
{
    return heldBytes.load();
}

void ZelAcqThreadAutoSave::releaseQueued()
{
    for (ORV_BUFFER_INFO& image : queue)
        releaseImage(image);
    queue.clear();
}

bool ZelAcqThreadAutoSave::start(int count, const QString& prefix, QThread::Priority priority)
{
    if (isRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        releaseQueued();
        filePrefix = prefix;
        maxCount = count;
        queuedCount = 0;
        savedCount = 0;
        skippedCount = 0;
        fileNumber = 0;
        accepting = count > 0;
    }
    reportedSkipped = 0;
    beginRun();
    QThread::start(priority);
    return true;
}

void ZelAcqThreadAutoSave::storeImage(const ORV_BUFFER_INFO& image)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!accepting || queuedCount >= maxCount)
        return;
    const qint64 bytes = qint64(image.size);
    ORV_BUFFER_INFO copy{};
    if (!reserveBytes(bytes)) {
        skipImage();
        return;
    }
    if (!ZelUtil::CloneBufferInfo(&copy, &image)) {
        heldBytes -= bytes;
        skipImage();
        return;
    }
    queue.append(copy);
    ++queuedCount;
    queueCondition.notify_one();
}

void ZelAcqThreadAutoSave::skipImage()
{
    ++skippedCount;
    // The writer reports it, even when it has nothing to write.
    queueCondition.notify_one();
}

void ZelAcqThreadAutoSave::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        accepting = false;
        queue.append(ORV_BUFFER_INFO{});
        queueCondition.notify_one();
    }
    ZelWorkerThread::requestStop();
}

int ZelAcqThreadAutoSave::SavedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return savedCount;
}

int ZelAcqThreadAutoSave::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return queuedCount;
}

int ZelAcqThreadAutoSave::SkippedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return skippedCount;
}

QString ZelAcqThreadAutoSave::nextFilePath()
{
    ZelAppSettings* settings = ZelAppSettings::instance();
    const QString folder = settings->value("Directory", "SaveImageDir").toString();
    const QString format = settings->value("Settings", "AutoSaveFormat", "PNG").toString();
    QString path;
    do {
        path = folder + "/" + filePrefix + QString::number(fileNumber++) + "." + format;
    } while (QFileInfo::exists(path));
    return path;
}

void ZelAcqThreadAutoSave::reportSkipped()
{
    int total = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        total = skippedCount;
    }
    if (total == reportedSkipped)
        return;
    reportedSkipped = total;
    emit imagesSkipped(total);
}

void ZelAcqThreadAutoSave::run()
{
    ZelTrace(ZEL_TRACE_DEBUG, "%s Entry!", runName);
    // Every image taken counts, written or not, so a failed write cannot keep
    // the thread waiting for images that will never be queued.
    int taken = 0;
    while (taken < maxCount) {
        if (stopRequested())
            break;
        ORV_BUFFER_INFO image{};
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueCondition.wait(lock, [this] { return !queue.isEmpty() || skippedCount != reportedSkipped; });
            if (queue.isEmpty()) {
                // Skips while nothing waits (the memory held by other
                // cameras' copies): report them, at most a few times a second.
                lock.unlock();
                reportSkipped();
                pause(skipReportPauseMs);
                continue;
            }
            image = queue.takeFirst();
        }
        if (!image.pixels)
            break;
        ++taken;
        const bool saved = ZelUtil::SaveImage(nextFilePath(), &image);
        releaseImage(image);
        reportSkipped();
        if (saved) {
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                ++savedCount;
            }
            emit imageSaved();
        } else {
            ZelTrace(ZEL_TRACE_ERROR, "%s SaveImageToFile Failed!", runName);
        }
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        accepting = false;
        releaseQueued();
    }
    reportSkipped();
    ZelTrace(ZEL_TRACE_DEBUG, "%s Exit!", runName);
    endRun();
}
