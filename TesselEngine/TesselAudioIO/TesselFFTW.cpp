/*
 * Makes and destroys FFTW plans for real data while holding one shared mutex.
 */
#include "TesselFFTW.h"

#include <mutex>

namespace TesselFFTW {

static std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

RealPlan RealPlan::forward(int n, float *in, fftwf_complex *out)
{
    // FFTW_ESTIMATE plans without trial runs, so the contents of both arrays survive planning.
    std::lock_guard lock(plannerLock());
    return RealPlan(fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE));
}

RealPlan RealPlan::inverse(int n, fftwf_complex *in, float *out)
{
    std::lock_guard lock(plannerLock());
    return RealPlan(fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE));
}

RealPlan::~RealPlan()
{
    // A moved-from plan is null and has nothing to destroy.
    if (m_plan) {
        std::lock_guard lock(plannerLock());
        fftwf_destroy_plan(m_plan);
    }
}

} // namespace TesselFFTW
