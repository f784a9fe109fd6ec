/*
 * Fills and tests errors of two domains whose code numbers overlap: 1 is unsupportedVersion in one
 * and noVideoTrack in the other. That is why each `is` compares the domain as well as the code.
 */
#include "VideoFrameCacheError.h"

namespace VideoFrameCacheError {

void set(TesselError *error, Code code, const QString &message)
{
    TesselError::set(error, QString::fromLatin1(domain), code, message);
}

bool is(const TesselError &error, Code code)
{
    return error.code() == code && error.domain() == QLatin1String(domain);
}

} // namespace VideoFrameCacheError

namespace VideoFrameCacheGeneratorError {

void set(TesselError *error, Code code, const QString &message)
{
    TesselError::set(error, QString::fromLatin1(domain), code, message);
}

bool is(const TesselError &error, Code code)
{
    return error.code() == code && error.domain() == QLatin1String(domain);
}

} // namespace VideoFrameCacheGeneratorError
