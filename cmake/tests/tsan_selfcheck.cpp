// Deliberately racy programs. The thread sanitizer build runs each case under
// the settings of the programs it stands for (TsanSelfCheck.cmake checks the
// outcome): where a race must be reported and is not, or must stay hidden
// and is reported, the suite fails, so a setting or suppression that blinds
// the sanitizer to our own code is seen. Each case prints "<case> ran" once
// its racy accesses were made.
//
// Each pair of accesses is ordered in time by a relaxed atomic, which orders
// nothing for the sanitizer: the outcome is the same on every run.
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> step{0};

void reach(int s)
{
    step.store(s, std::memory_order_relaxed);
}

void waitFor(int s)
{
    while (step.load(std::memory_order_relaxed) != s)
        std::this_thread::yield();
}

// Runs `first` on a new thread, then `then` on this one once `first` is done.
void oneAfterTheOther(const std::function<void()>& first, const std::function<void()>& then)
{
    std::thread worker([&] {
        first();
        reach(1);
    });
    waitFor(1);
    then();
    worker.join();
}

// A worker copies an image out with memcpy; the owner reads it without
// waiting for the worker.
int copyOutThenRead()
{
    std::vector<unsigned char> frame(4096, 7);
    std::vector<unsigned char> image(frame.size());
    int seen = 0;
    oneAfterTheOther([&] { std::memcpy(image.data(), frame.data(), frame.size()); },
                     [&] { seen = image[100]; });
    return seen;
}

// One thread deletes a buffer another still reads.
int readAfterDelete()
{
    int* buffer = new int[16]();
    int seen = 0;
    oneAfterTheOther([&] { delete[] buffer; }, [&] { seen = buffer[3]; });
    return seen;
}

// A std::async task writes what its starter reads before get().
int raceInAsyncTask()
{
    int result = 0;
    std::future<void> task = std::async(std::launch::async, [&] {
        result = 1;
        reach(1);
    });
    waitFor(1);
    const int seen = result;
    task.get();
    return seen;
}

// The same inside a thread made by QThread::create.
int raceInQThread()
{
    int result = 0;
    QThread* thread = QThread::create([&] {
        result = 1;
        reach(1);
    });
    thread->start();
    waitFor(1);
    const int seen = result;
    thread->wait();
    delete thread;
    return seen;
}

// A slot run from the event loop (through Qt's posted events) and a plain
// thread both write one counter.
int raceInQueuedSlot(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int counter = 0;
    std::thread worker([&] {
        waitFor(1);
        ++counter;
        reach(2);
    });
    QMetaObject::invokeMethod(
        &app,
        [&] {
            ++counter;
            reach(1);
            waitFor(2);
            app.quit();
        },
        Qt::QueuedConnection);
    app.exec();
    worker.join();
    return counter;
}

// Two threads write one element of a Qt container.
int raceOnQVector()
{
    QVector<int> values(64);
    oneAfterTheOther([&] { values.data()[5] = 1; }, [&] { values.data()[5] = 2; });
    return values[5];
}

// A block a worker fills; allocating it writes nothing into it.
struct Frame {
    int pixels[64];
};

} // namespace

Q_DECLARE_METATYPE(Frame*)

namespace {

class FrameSender : public QObject {
    Q_OBJECT
signals:
    void frameReady(Frame* frame);
};

class FrameFiller : public QObject {
    Q_OBJECT
public slots:
    void fillFrame(Frame* frame)
    {
        for (int& pixel : frame->pixels)
            pixel = 1;
        reach(3);
    }
};

// The sender allocates a frame once the worker runs, hands it over by a
// queued signal and writes it again after the worker filled it. The worker
// is busy when the signal comes and takes its posted events itself, so that
// only Qt's own queue, unseen by the sanitizer, stands between the two
// threads on every run (an idle worker woken through its event loop's file
// descriptor would order the hand-over for the sanitizer).
int raceOnQueuedHeapObject(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<Frame*>();
    QThread worker;
    FrameFiller filler;
    filler.moveToThread(&worker);
    FrameSender sender;
    QObject::connect(&sender, &FrameSender::frameReady, &filler, &FrameFiller::fillFrame,
                     Qt::QueuedConnection);
    worker.start();
    QMetaObject::invokeMethod(
        &filler,
        [] {
            reach(1);
            waitFor(2);
            QCoreApplication::sendPostedEvents();
        },
        Qt::QueuedConnection);
    waitFor(1);
    Frame* frame = new Frame;
    emit sender.frameReady(frame);
    reach(2);
    waitFor(3);
    frame->pixels[0] = 2;
    const int seen = frame->pixels[0];
    worker.quit();
    worker.wait();
    delete frame;
    return seen;
}

// std::copy of plain values (a library memmove) reads what another thread
// wrote.
int raceInStdCopy()
{
    std::vector<int> line(256);
    std::vector<int> copy(line.size());
    oneAfterTheOther([&] { line[17] = 1; },
                     [&] { std::copy(line.begin(), line.end(), copy.begin()); });
    return copy[17];
}

// Two threads append to one QList: the second one's growth moves what the
// first one appended.
int raceOnQListAppend()
{
    QList<int> values;
    oneAfterTheOther(
        [&] {
            for (int i = 0; i < 1000; ++i)
                values.append(i);
        },
        [&] {
            for (int i = 0; i < 1000; ++i)
                values.append(-i);
        });
    return values.size();
}

// Hands what `make` made on a new thread to `use` on this one through a
// relaxed atomic, which orders nothing for the sanitizer: a block handed over
// with nothing the sanitizer sees between its allocation and its use.
template <typename T>
void handOver(const std::function<T*()>& make, const std::function<void(T*)>& use)
{
    std::atomic<T*> slot{nullptr};
    oneAfterTheOther([&] { slot.store(make(), std::memory_order_relaxed); },
                     [&] { use(slot.load(std::memory_order_relaxed)); });
}

// A block of ours, from malloc, calloc or realloc on a worker, written and
// freed by the thread it was handed to without a lock.
int writeHandedBlock(const std::function<int*()>& allocate)
{
    int seen = 0;
    handOver<int>(allocate, [&](int* block) {
        block[5] = 1;
        seen = block[5];
        std::free(block);
    });
    return seen;
}

int* fromMalloc()
{
    return static_cast<int*>(std::malloc(64 * sizeof(int)));
}

int* fromCalloc()
{
    return static_cast<int*>(std::calloc(64, sizeof(int)));
}

int* fromRealloc()
{
    return static_cast<int*>(std::realloc(std::malloc(16 * sizeof(int)), 4096 * sizeof(int)));
}

// The bytes of a QByteArray allocated by one thread, written by another it was
// handed to without a lock.
int raceOnQByteArrayHandover()
{
    QByteArray* bytes = nullptr;
    int seen = 0;
    handOver<char>(
        [&] {
            bytes = new QByteArray(64, Qt::Uninitialized);
            return bytes->data();
        },
        [&](char* data) {
            data[5] = 1;
            seen = data[5];
        });
    delete bytes;
    return seen;
}

// A QList shared with another grows on a worker (its own block, detached);
// the owner reads the list without waiting for the worker.
int raceOnQListDetach()
{
    const QList<int> base{1, 2, 3};
    QList<int> list = base;
    int seen = 0;
    oneAfterTheOther([&] { list.append(4); }, [&] { seen = list.size(); });
    return seen;
}

// A QList used as a queue: a worker takes from its front and writes its
// last entry; the owner's append then moves what is left to the front of the
// block, reading that entry.
int raceOnQListQueue()
{
    QList<int> queue;
    queue.reserve(32);
    while (queue.size() < 32)
        queue.append(queue.size());
    oneAfterTheOther(
        [&] {
            for (int i = 0; i < 24; ++i)
                queue.removeFirst();
            queue.last() = -1;
        },
        [&] { queue.append(32); });
    return queue.first();
}

// Values of ours a signal carries: one that a queued connection copies while
// another thread writes it, one whose destructor counts.
struct Sample {
    int values[4];
};

struct Tally {
    int* count = nullptr;
    ~Tally()
    {
        if (count)
            ++*count;
    }
};

} // namespace

Q_DECLARE_METATYPE(Sample)
Q_DECLARE_METATYPE(Tally)

namespace {

class SampleSender : public QObject {
    Q_OBJECT
signals:
    void sampled(const Sample& sample);
    void counted(const int& count);
    void tallied(const Tally& tally);
};

class SampleSink : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public slots:
    void take(Sample sample) { seen = sample.values[1]; }
    void takeCount(int count) { seen = count; }
    void takeTally(const Tally&) {}
};

// A sender and a receiver in this thread, one signal connected to one slot.
struct Samples {
    template <typename Signal, typename Slot>
    Samples(Signal signal, Slot slot, Qt::ConnectionType type)
    {
        QObject::connect(&sender, signal, &sink, slot, type);
    }
    SampleSender sender;
    SampleSink sink;
};

// A value emitted on a queued connection: Qt copies it for the receiver
// while another thread writes it.
int raceInQueuedArgumentCopy(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Samples samples(&SampleSender::sampled, &SampleSink::take, Qt::QueuedConnection);
    Sample sample{};
    oneAfterTheOther([&] { sample.values[1] = 1; }, [&] { emit samples.sender.sampled(sample); });
    QCoreApplication::sendPostedEvents();
    return samples.sink.seen;
}

// Qt destroys its copy of a queued call's value once the call is delivered,
// while another thread writes what the value's destructor counts.
int raceInQueuedArgumentDestructor(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Samples samples(&SampleSender::tallied, &SampleSink::takeTally, Qt::QueuedConnection);
    int count = 0;
    {
        const Tally tally{&count};
        emit samples.sender.tallied(tally);
    }
    oneAfterTheOther([&] { ++count; }, [&] { QCoreApplication::sendPostedEvents(); });
    return count;
}

// A value emitted by reference to a slot that takes it by value, on a direct
// connection: the copy is made while another thread writes the value.
int raceInSlotArgumentCopy()
{
    Samples samples(&SampleSender::counted, &SampleSink::takeCount, Qt::DirectConnection);
    int count = 0;
    oneAfterTheOther([&] { count = 1; }, [&] { emit samples.sender.counted(count); });
    return samples.sink.seen;
}

// A MEMBER property read through property() while another thread writes it.
class Gauge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int level MEMBER level)
public:
    int level = 0;
};

int raceOnMemberProperty()
{
    Gauge gauge;
    int seen = 0;
    oneAfterTheOther([&] { gauge.level = 1; }, [&] { seen = gauge.property("level").toInt(); });
    return seen;
}

// An event of ours whose destructor counts, posted to an object; the event
// loop deletes it once delivered (or removePostedEvents once removed) while
// another thread writes the count.
class CountedEvent : public QEvent {
public:
    explicit CountedEvent(int* count) : QEvent(QEvent::User), m_count(count) {}
    ~CountedEvent() override { ++*m_count; }

private:
    int* m_count;
};

int raceInPostedEventDestructor(int argc, char** argv, bool removed)
{
    QCoreApplication app(argc, argv);
    QObject target;
    int count = 0;
    QCoreApplication::postEvent(&target, new CountedEvent(&count));
    oneAfterTheOther([&] { ++count; },
                     [&] {
                         if (removed)
                             QCoreApplication::removePostedEvents(&target);
                         else
                             QCoreApplication::sendPostedEvents();
                     });
    return count;
}

// A QVariant holding a value of ours, destroyed by one thread while another
// still writes the value.
struct Reading {
    int values[16];
};

} // namespace

Q_DECLARE_METATYPE(Reading)

namespace {

int raceOnQVariantRelease()
{
    auto* variant = new QVariant(QVariant::fromValue(Reading{}));
    auto* reading = static_cast<Reading*>(variant->data());
    oneAfterTheOther([&] { reading->values[3] = 1; }, [&] { delete variant; });
    return 0;
}

// Two copies of one QString: a worker releases its copy, then the owner
// frees the text through Qt, with nothing the sanitizer sees between them.
int raceOnSharedStringRelease()
{
    auto* variant = new QVariant(QString(64, QLatin1Char('x')));
    QString copy = variant->toString();
    oneAfterTheOther([&] { copy = QString(); }, [&] { delete variant; });
    return copy.size();
}

// One thread frees a block another wrote without a lock.
int raceOnDeleteAfterWrite()
{
    int* buffer = new int[16]();
    oneAfterTheOther([&] { buffer[3] = 1; }, [&] { delete[] buffer; });
    return 0;
}

// Qt Gui copies an image whose pixels another thread wrote into our buffer.
int raceInQImageCopy(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::vector<uchar> pixels(64 * 64);
    const QImage view(pixels.data(), 64, 64, 64, QImage::Format_Grayscale8);
    QImage copy;
    oneAfterTheOther([&] { pixels[64 * 10 + 3] = 200; }, [&] { copy = view.copy(); });
    return copy.constScanLine(10)[3];
}

// A race in a Qt Test function, between the test and a thread it starts.
class RacyTest : public QObject {
    Q_OBJECT
private slots:
    void writesTwice()
    {
        int counter = 0;
        oneAfterTheOther([&] { ++counter; }, [&] { ++counter; });
        QVERIFY(counter > 0);
    }
};

int raceInQtTest(char* program)
{
    RacyTest test;
    char* args[] = {program};
    return QTest::qExec(&test, 1, args);
}

} // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, std::function<int()>> cases = {
        {"memcpy", copyOutThenRead},
        {"delete", readAfterDelete},
        {"async", raceInAsyncTask},
        {"qthread", raceInQThread},
        {"queued-slot", [&] { return raceInQueuedSlot(argc, argv); }},
        {"qvector", raceOnQVector},
        {"qtest", [&] { return raceInQtTest(argv[0]); }},
        {"queued-heap-object", [&] { return raceOnQueuedHeapObject(argc, argv); }},
        {"std-copy", raceInStdCopy},
        {"qlist-append", raceOnQListAppend},
        {"qimage-copy", [&] { return raceInQImageCopy(argc, argv); }},
        {"malloc-handover", [] { return writeHandedBlock(fromMalloc); }},
        {"calloc-handover", [] { return writeHandedBlock(fromCalloc); }},
        {"realloc-handover", [] { return writeHandedBlock(fromRealloc); }},
        {"qbytearray-handover", raceOnQByteArrayHandover},
        {"qlist-detach", raceOnQListDetach},
        {"qlist-queue", raceOnQListQueue},
        {"queued-argument", [&] { return raceInQueuedArgumentCopy(argc, argv); }},
        {"queued-argument-destructor", [&] { return raceInQueuedArgumentDestructor(argc, argv); }},
        {"slot-argument", raceInSlotArgumentCopy},
        {"member-property", raceOnMemberProperty},
        {"delivered-event", [&] { return raceInPostedEventDestructor(argc, argv, false); }},
        {"removed-event", [&] { return raceInPostedEventDestructor(argc, argv, true); }},
        {"qvariant-release", raceOnQVariantRelease},
        {"qstring-release", raceOnSharedStringRelease},
        {"delete-after-write", raceOnDeleteAfterWrite},
    };
    const auto found = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (found == cases.end()) {
        std::string names;
        for (const auto& c : cases)
            names += (names.empty() ? "" : "|") + c.first;
        std::fprintf(stderr, "usage: %s %s\n", argv[0], names.c_str());
        return 2;
    }
    const int result = found->second();
    // Printed only once the racy accesses were made in their order.
    std::printf("%s ran: %d\n", found->first.c_str(), result);
    return 0;
}

#include "tsan_selfcheck.moc"
