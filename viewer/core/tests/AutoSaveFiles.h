// Files written by automatic saving of the simulated camera's moving ramp
// without noise and vignetting: each image the same but for its position;
// and a small file system of its own to write them into.
#ifndef AUTOSAVEFILES_H
#define AUTOSAVEFILES_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace zeltest {

// prefix0.suffix to prefix<count-1>.suffix.
inline QStringList numberedFiles(const QString& prefix, int count, const QString& suffix = QStringLiteral(".RAW"))
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << prefix + QString::number(i) + suffix;
    return names;
}

// The frames from one image of the ramp to the next. The ramp moves one
// pixel to the left a frame, so the step is the shift that lays the first
// row of the later image onto that of the earlier one; comparing positions
// rather than grey levels holds whatever gain the camera applies.
inline int frameStep(const QByteArray& from, const QByteArray& to, int width)
{
    int best = -1;
    int bestMatches = 0;
    for (int shift = 0; shift < 256 && shift < width; ++shift) {
        int matches = 0;
        for (int x = 0; x + shift < width; ++x)
            matches += to.at(x) == from.at(x + shift) ? 1 : 0;
        // Share of the overlap, in thousandths, so short overlaps compete fairly.
        const int score = matches * 1000 / (width - shift);
        if (score > bestMatches) {
            bestMatches = score;
            best = shift;
        }
    }
    return best;
}

// Frames from each file to the next (Mono8 images of width x height); a
// file that is missing or of another size ends the list with -1, so a comparison with the expected steps
// fails.
inline QList<int> frameSteps(const QString& folder, const QStringList& names, int width, int height)
{
    QList<int> steps;
    QByteArray previous;
    for (const QString& name : names) {
        QFile file(folder + "/" + name);
        const QByteArray image = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (image.size() != width * height)
            return steps << -1;
        if (!previous.isEmpty())
            steps << frameStep(previous, image, width);
        previous = image;
    }
    return steps;
}

// A file system of its own for one test: a tmpfs mounted on a temporary
// folder, which needs the right to mount (root); unmounted at the end.
class ScratchMount
{
public:
    // bytes: the size of the file system; readOnly: mounted read-only.
    ScratchMount(qint64 bytes, bool readOnly)
    {
        if (!point.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = ::mount("tmpfs", QFile::encodeName(point.path()).constData(), "tmpfs",
                          readOnly ? MS_RDONLY : 0, options.constData()) == 0;
    }
    ~ScratchMount()
    {
        if (mounted)
            ::umount2(QFile::encodeName(point.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return mounted; }
    QString path() const { return point.path(); }

private:
    QTemporaryDir point;
    bool mounted = false;
};

} // namespace zeltest

#endif // AUTOSAVEFILES_H
