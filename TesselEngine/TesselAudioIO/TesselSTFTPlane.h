#pragma once

#include <TesselCore/TCByteBlock.h>

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

/// Storage for one spectrum plane while it is filled; `publish` then hands it out as an immutable
/// TCByteBlock without copying. Planes from TesselSTFT::mappedPlaneThreshold bytes up live in an
/// unlinked file under the user's cache folder (not /tmp, which is often a tmpfs and would put the
/// plane back in memory), whose space is reserved before it is mapped: a full disk then fails the
/// allocation instead of killing the process with SIGBUS when the plane is written.
class TesselSTFTPlane
{
public:
    /// A zero-filled plane of `length` bytes; an invalid plane when heap memory, disk space (the
    /// plane plus 512 MiB of headroom), the file or its mapping cannot be had.
    static TesselSTFTPlane allocate(std::uint64_t length);

    TesselSTFTPlane() = default;
    TesselSTFTPlane(TesselSTFTPlane &&other) noexcept;
    TesselSTFTPlane &operator=(TesselSTFTPlane &&other) noexcept;
    TesselSTFTPlane(const TesselSTFTPlane &) = delete;
    TesselSTFTPlane &operator=(const TesselSTFTPlane &) = delete;
    ~TesselSTFTPlane();

    bool isValid() const { return m_valid; }
    bool isMapped() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    /// The writable floats (4-byte aligned; null for an empty plane).
    float *floats() { return reinterpret_cast<float *>(m_data); }

    /// The finished bytes; the plane is spent afterwards. A null block when it fails.
    TCByteBlock publish();

    /// `$XDG_CACHE_HOME/Tessel/TesselSTFT`, by default `~/.cache/Tessel/TesselSTFT`.
    static QString folder();

    /// Free bytes on the volume of a folder; nullopt when unknown (the check is then skipped).
    using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const QString &folder)>;
    /// For tests: replaces the statvfs query; an empty function restores it. Set it before
    /// analyses start.
    static void setFreeSpaceQuery(FreeSpaceQuery query);

    /// Bytes kept free beyond a mapped plane.
    static constexpr std::uint64_t headroom = 536870912;

private:
    void release();

    bool m_valid = false;
    std::uint64_t m_size = 0;
    char *m_data = nullptr;
    int m_fd = -1;
    QByteArray m_heap;
};
