/*
 * Supplies low-level helpers to the property-list readers and writers: faulting in output pages
 * ahead of a writer, turning dates into seconds and back, formatting reals and locating a byte in
 * text. The prefaulter runs its own thread, which shares with the writer only two relaxed atomics,
 * a stop flag and the position written so far. Both date conversions go through a day count from
 * 1970, shifted by a constant to the 2001 reference date. The remaining functions keep no state
 * between calls.
 */
#include "TCPropertyListInternal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include <sys/mman.h>

namespace TCPropertyListInternal {

void OutputPrefaulter::start(char *base, size_t from, size_t end)
{
    // Joins the thread of an earlier run first, because assigning to a joinable `std::thread`
    // terminates the process.
    stop();
    const std::uintptr_t page = 4096;
    // `madvise` needs a page-aligned address, so the range shrinks to the whole pages inside it:
    // with an aligned base, 5000 to 20000 becomes 8192 to 16384.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(base) + from + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(base) + end) & ~(page - 1);
    if (first >= last)
        return;
    // `stop` leaves the flag set, so it is cleared before the new thread can read it.
    m_stop.store(false, std::memory_order_relaxed);
    m_written.store(from, std::memory_order_relaxed);
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(base);
    try {
        m_thread = std::thread([this, first, last, origin] {
            constexpr std::uintptr_t step = std::uintptr_t(1) << 20;
            constexpr std::uintptr_t ahead = std::uintptr_t(8) << 20;
            for (std::uintptr_t at = first; at < last && !m_stop.load(std::memory_order_relaxed);) {
                if (at >= origin + m_written.load(std::memory_order_relaxed) + ahead) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                // Populating leaves the contents of the pages alone, so it may overlap with the
                // writer's stores. A refusal merely ends the thread, which stays joinable until
                // `stop`.
                if (madvise(reinterpret_cast<void *>(at), std::min(step, last - at), MADV_POPULATE_WRITE) != 0)
                    return;
                at += step;
            }
        });
    } catch (const std::system_error &) {
        // No thread to spare: the writer faults the pages in itself.
    }
}

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
static std::int64_t daysFromCivil(std::int64_t y, int m, int d) noexcept
{
    // Years are counted from March, which puts the leap day last: January 1970 belongs to year
    // 1969 here.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civilFromDays(std::int64_t z, std::int64_t *year, int *month, int *day) noexcept
{
    z += 719468;
    // Subtracting 146096 makes the division round down for negative day counts.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March: 0 is March, while 10 and 11 are January and February, which belong to the
    // next calendar year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

constexpr std::int64_t referenceDays = 11323; // 2001-01-01 in days from 1970-01-01

CivilTime civilTimeFromReferenceSeconds(double seconds)
{
    const std::int64_t whole = std::int64_t(std::floor(seconds));
    std::int64_t days = whole / 86400;
    std::int64_t rest = whole % 86400;
    // Division truncates towards zero, so times before the reference date borrow a day: -1 becomes
    // day -1 with 86399 left, 2000-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilTime time{};
    civilFromDays(days + referenceDays, &time.year, &time.month, &time.day);
    time.hour = int(rest / 3600);
    time.minute = int(rest / 60 % 60);
    time.second = int(rest % 60);
    return time;
}

bool referenceSecondsFromCivilTime(const CivilTime &time, double *seconds)
{
    static const int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must pass before it indexes `daysInMonth`; a leap second (60) is refused.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.hour < 0 || time.hour > 23 || time.minute < 0
        || time.minute > 59 || time.second < 0 || time.second > 59)
        return false;
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    const int monthDays = daysInMonth[time.month - 1] + (time.month == 2 && leap ? 1 : 0);
    if (time.day > monthDays)
        return false;
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day) - referenceDays;
    *seconds = double(days) * 86400.0 + time.hour * 3600.0 + time.minute * 60.0 + time.second;
    return true;
}

size_t formatReal(double value, char *buffer)
{
    if (std::isnan(value)) {
        std::memcpy(buffer, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        const char *text = value > 0 ? "+infinity" : "-infinity";
        std::memcpy(buffer, text, 9);
        return 9;
    }
    if (value == 0.0) {
        std::memcpy(buffer, "0.0", 3);
        return 3;
    }
    // The platform writes "%.17g"; this keeps its layout (fixed notation for decimal exponents from
    // -4 up to 16, scientific otherwise) with the fewest digits that read back as the same double.
    char shortest[32];
    const auto scientific = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    const char *e = std::find(shortest, scientific.ptr, 'e');
    int exponent = 0;
    // `from_chars` accepts a minus sign but no plus, so the plus is skipped.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), scientific.ptr, exponent);
    if (exponent >= -4 && exponent < 17) {
        const auto fixed = std::to_chars(buffer, buffer + 32, value, std::chars_format::fixed);
        return size_t(fixed.ptr - buffer);
    }
    std::memcpy(buffer, shortest, size_t(scientific.ptr - shortest));
    return size_t(scientific.ptr - shortest);
}

void lineAndColumn(const char *begin, const char *at, qsizetype *line, qsizetype *column)
{
    qsizetype l = 1;
    const char *lineStart = begin;
    for (const char *p = begin; p < at; ++p) {
        if (*p == '\n') {
            ++l;
            lineStart = p + 1;
        }
    }
    qsizetype c = 1;
    for (const char *p = lineStart; p < at; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++c;
    }
    *line = l;
    *column = c;
}

} // namespace TCPropertyListInternal
