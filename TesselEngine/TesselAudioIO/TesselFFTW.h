#pragma once

// FFTW plumbing shared by analysis and synthesis; not for use outside this library.

#include <fftw3.h>

#include <cstddef>
#include <memory>

namespace TesselFFTW {

struct Deleter
{
    void operator()(void *memory) const { fftwf_free(memory); }
};
/// fftwf_malloc'd scratch (aligned for FFTW's vector code); null when memory is short.
template <typename T> using Buffer = std::unique_ptr<T[], Deleter>;
template <typename T> Buffer<T> allocate(std::size_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return Buffer<T>(static_cast<T *>(fftwf_malloc(count * sizeof(T))));
}

/// One real-data plan of size n. FFTW's planner is not thread-safe: plans are made and destroyed
/// under one process-wide lock, while executing them needs none.
class RealPlan
{
public:
    static RealPlan forward(int n, float *in, fftwf_complex *out);
    static RealPlan inverse(int n, fftwf_complex *in, float *out);
    RealPlan(RealPlan &&other) noexcept
        : m_plan(other.m_plan)
    {
        other.m_plan = nullptr;
    }
    RealPlan(const RealPlan &) = delete;
    RealPlan &operator=(const RealPlan &) = delete;
    RealPlan &operator=(RealPlan &&) = delete;
    ~RealPlan();

    explicit operator bool() const { return m_plan != nullptr; }
    fftwf_plan get() const { return m_plan; }

private:
    explicit RealPlan(fftwf_plan plan)
        : m_plan(plan)
    { }
    fftwf_plan m_plan;
};

} // namespace TesselFFTW
