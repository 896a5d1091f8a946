#include "ZelAcqThreadAutoSave.h"

#include "ZelAppSettings.h"
#include "ZelTrace.h"
#include "ZelUtil.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace {

const char* const runName = "ZelAcqThreadAutoSave::run";
constexpr int skipReportPauseMs = 200;
// Blocks a series keeps ready for its next copies, at most this many and
// this many bytes (but two blocks at least); more go back at once.
constexpr size_t keptBlocks = 8;
constexpr qint64 keptBlockBytes = qint64(64) << 20;

std::atomic<qint64> limitSetting{0};
// Bytes of the copies that wait in the queues of all auto-save threads.
std::atomic<qint64> heldBytes{0};
// Bytes of pixel blocks mapped by all auto-save threads.
std::atomic<qint64> mappedBytes{0};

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

size_t blocksToKeep(quint32 size)
{
    return size == 0 ? 0 : qBound<size_t>(2, size_t(keptBlockBytes / size), keptBlocks);
}

// Pixel blocks are mapped from the system and unmapped when not kept, so
// that the memory of a series goes back when it ends. The writer maps the
// blocks the stream's thread copies into, their pages present: a page fault
// there, or a mapping change that holds up the faults of every thread,
// would keep the stream's buffer out long enough to lose frames.
void* mapBlock(quint32 size)
{
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    mappedBytes += qint64(size);
    return block;
}

void unmapBlock(void* block, quint32 size)
{
    ::munmap(block, size);
    mappedBytes -= qint64(size);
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
    unmapFreeBlocks();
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

qint64 ZelAcqThreadAutoSave::MappedBytes()
{
    return mappedBytes.load();
}

QString ZelAcqThreadAutoSave::WriteFailureReason(const QString& folder, qint64 fileBytes)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {};
    if (folder.isEmpty() || ::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QStringLiteral("folder not found");
    if (::access(path.constData(), W_OK) != 0)
        return QStringLiteral("folder cannot be written");
    struct statvfs room {};
    if (::statvfs(path.constData(), &room) == 0) {
        const qint64 freeBytes = qint64(room.f_bavail) * qint64(room.f_frsize);
        if (freeBytes < fileBytes || (room.f_files > 0 && room.f_favail == 0))
            return QStringLiteral("disk full");
    }
    return QStringLiteral("file could not be written");
}

void* ZelAcqThreadAutoSave::takeBlock(quint32 size)
{
    for (auto it = freeBlocks.begin(); it != freeBlocks.end(); ++it) {
        if (it->second == size) {
            void* block = it->first;
            freeBlocks.erase(it);
            return block;
        }
    }
    return mapBlock(size);
}

bool ZelAcqThreadAutoSave::keepBlock(void* block, quint32 size)
{
    if (!accepting || size != blockSize || freeBlocks.size() >= blocksToKeep(size))
        return false;
    freeBlocks.emplace_back(block, size);
    return true;
}

void ZelAcqThreadAutoSave::topUpBlocks()
{
    for (;;) {
        quint32 size = 0;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!accepting || freeBlocks.size() >= blocksToKeep(blockSize))
                return;
            size = blockSize;
        }
        void* block = mapBlock(size);
        if (!block)
            return;
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!keepBlock(block, size)) {
            unmapBlock(block, size);
            return;
        }
    }
}

void ZelAcqThreadAutoSave::unmapFreeBlocks()
{
    for (const auto& block : freeBlocks)
        unmapBlock(block.first, block.second);
    freeBlocks.clear();
}

// Under queueMutex.
void ZelAcqThreadAutoSave::releaseImage(ORV_BUFFER_INFO& image)
{
    if (!image.pixels)
        return;
    heldBytes -= qint64(image.size);
    if (!keepBlock(image.pixels, image.size))
        unmapBlock(image.pixels, image.size);
    image.pixels = nullptr;
}

void ZelAcqThreadAutoSave::releaseQueued()
{
    for (Waiting& waiting : queue)
        releaseImage(waiting.image);
    queue.clear();
}

bool ZelAcqThreadAutoSave::start(int count, const QString& prefix, QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZelAppSettings* settings = ZelAppSettings::instance();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        releaseQueued();
        filePrefix = prefix;
        folder = settings->value("Directory", "SaveImageDir").toString();
        format = settings->value("Settings", "AutoSaveFormat", "PNG").toString();
        maxCount = count;
        queuedCount = 0;
        savedCount = 0;
        skippedCount = 0;
        skippedBeforeWritten = 0;
        droppedCount = 0;
        fileNumber = 0;
        haveLastId = false;
        lastImageId = 0;
        blockSize = 0;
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
    // Frames the stream lost since the last image offered are missing
    // between the files; a lower ID (numbering begun anew) loses nothing.
    if (haveLastId && image.imageId > lastImageId + 1)
        skipImages(int(qMin<quint64>(image.imageId - lastImageId - 1, INT_MAX)));
    haveLastId = true;
    lastImageId = image.imageId;

    const quint32 bytes = image.size;
    if (!ZelUtil::CanCopyBufferInfo(&image) || !reserveBytes(bytes)) {
        skipImages(1);
        return;
    }
    ORV_BUFFER_INFO copy{};
    blockSize = bytes;
    void* block = takeBlock(bytes);
    if (!block || !ZelUtil::CopyBufferInfo(&copy, &image, block)) {
        if (block && !keepBlock(block, bytes))
            unmapBlock(block, bytes);
        heldBytes -= qint64(bytes);
        skipImages(1);
        return;
    }
    queue.append(Waiting{copy, skippedCount});
    ++queuedCount;
    queueCondition.notify_one();
}

void ZelAcqThreadAutoSave::skipImages(int n)
{
    skippedCount = int(qMin<qint64>(qint64(skippedCount) + n, INT_MAX));
    // The writer reports it, even when it has nothing to write.
    queueCondition.notify_one();
}

void ZelAcqThreadAutoSave::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        accepting = false;
        queue.append(Waiting{ORV_BUFFER_INFO{}, 0});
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

int ZelAcqThreadAutoSave::DroppedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return droppedCount;
}

QString ZelAcqThreadAutoSave::Folder() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return folder;
}

QString ZelAcqThreadAutoSave::Format() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return format;
}

// Run's thread; folder, format and prefix change only while it does not run.
QString ZelAcqThreadAutoSave::nextFilePath()
{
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
    QString failure;
    int taken = 0;
    while (taken < maxCount) {
        if (stopRequested())
            break;
        ORV_BUFFER_INFO image{};
        int skippedBefore = 0;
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
            const Waiting waiting = queue.takeFirst();
            image = waiting.image;
            skippedBefore = waiting.skippedBefore;
        }
        if (!image.pixels)
            break;
        ++taken;
        const QString path = nextFilePath();
        const bool saved = ZelUtil::SaveImage(path, &image);
        if (!saved) {
            // Judged before the cut file gives its room back.
            failure = WriteFailureReason(folder, qint64(image.size));
            QFile::remove(path);
            ZelTrace(ZEL_TRACE_ERROR, "%s SaveImageToFile Failed!", runName);
            ZelTrace(ZEL_TRACE_ERROR, "%s Failed! %s:%s", runName, qPrintable(failure), qPrintable(folder));
        }
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            heldBytes -= qint64(image.size);
            if (keepBlock(image.pixels, image.size))
                image.pixels = nullptr;
            if (saved) {
                ++savedCount;
                skippedBeforeWritten = skippedBefore;
            }
        }
        if (image.pixels)
            unmapBlock(image.pixels, image.size);
        topUpBlocks();
        reportSkipped();
        if (!saved)
            break;
        emit imageSaved();
    }
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        accepting = false;
        // Frames skipped after the last file are no gap in the files: the
        // images dropped or not taken after a failure or a stop, and the
        // gaps before them. A series that wrote its count skipped nothing
        // after its last file.
        skippedCount = skippedBeforeWritten;
        for (const Waiting& waiting : qAsConst(queue))
            dropped += waiting.image.pixels ? 1 : 0;
        if (failure.isEmpty())
            droppedCount = dropped;
        releaseQueued();
        unmapFreeBlocks();
    }
    reportSkipped();
    if (!failure.isEmpty()) {
        emit saveFailed(failure, folder);
    } else if (dropped > 0) {
        ZelTrace(ZEL_TRACE_INFO, "%s Stopped! %d waiting images dropped", runName, dropped);
        emit imagesDropped(dropped);
    }
    ZelTrace(ZEL_TRACE_DEBUG, "%s Exit!", runName);
    endRun();
}
