/*
 * Builds the error values handed back through out-parameters and the exception whose message the
 * user sees. A causing error is copied into shared, immutable storage, so copies of an error share
 * one chain, which description() walks recursively.
 */
#include "TesselError.h"

TesselError::TesselError(QString domain, long long code, QString message)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_message(std::move(message))
{
}

TesselError::TesselError(QString domain, long long code, QString message, const TesselError &underlying)
    : TesselError(std::move(domain), code, std::move(message))
{
    // An unset error has an empty domain; it is dropped, so that underlying() stays null.
    if (underlying.isSet())
        m_underlying = std::make_shared<const TesselError>(underlying);
}

QString TesselError::description() const
{
    QString text = QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(m_message);
    if (m_underlying)
        text += QStringLiteral(" (") + m_underlying->description() + QLatin1Char(')');
    return text;
}

void TesselError::set(TesselError *out, QString domain, long long code, QString message)
{
    if (out)
        *out = TesselError(std::move(domain), code, std::move(message));
}

// The UTF-8 copy is made from m_message, which is declared first, because the parameter has been
// moved from by then.
TesselUserError::TesselUserError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

TesselUserError::TesselUserError(const TesselError &error)
    : TesselUserError(error.message())
{
}
