// The process's resident memory, from /proc/self/status: now (VmRSS) and
// the most it held (VmHWM) since it started or the peak was last reset; and
// now, counted exactly, from /proc/self/smaps_rollup.
#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <cstdio>
#include <cstring>

// The field's value in bytes; -1 when it cannot be read.
inline double residentField(const char* field)
{
    double bytes = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        long kB = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':'
                && std::sscanf(line + length + 1, "%ld", &kB) == 1)
                bytes = double(kB) * 1024;
        std::fclose(f);
    }
    return bytes;
}

inline double residentBytes()
{
    return residentField("VmRSS");
}

// The resident memory counted page by page (/proc/self/smaps_rollup), where
// VmRSS sums the kernel's per-core counts only roughly (a few hundred KB
// off, by which cores the threads ran on); -1 when it cannot be read.
inline double residentBytesExact()
{
    double bytes = -1;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        long kB = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Rss:", 4) == 0 && std::sscanf(line + 4, "%ld", &kB) == 1) {
                bytes = double(kB) * 1024;
                break;
            }
        std::fclose(f);
    }
    return bytes;
}

inline double residentPeakBytes()
{
    return residentField("VmHWM");
}

// Sets the peak to what is resident now; false when the kernel refuses.
inline bool resetResidentPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

#endif
