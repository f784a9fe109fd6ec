#pragma once

#include <QtCore/QString>

#include <exception>
#include <memory>
#include <string>

/// An engine error in the Foundation style: a domain, a code and a message for the user, handed
/// back through an optional out-parameter beside a false or null result.
class TesselError
{
public:
    TesselError() = default;
    TesselError(QString domain, long long code, QString message);
    TesselError(QString domain, long long code, QString message, const TesselError &underlying);

    QString domain() const { return m_domain; }
    long long code() const { return m_code; }
    /// A plain sentence naming the object or file and what is wrong.
    QString message() const { return m_message; }
    /// The error that caused this one, if any.
    const TesselError *underlying() const { return m_underlying.get(); }
    bool isSet() const { return !m_domain.isEmpty(); }

    /// "domain code: message", with the underlying error appended; for logs.
    QString description() const;

    /// Stores an error into an optional out-parameter; a null `out` is ignored.
    static void set(TesselError *out, QString domain, long long code, QString message);

private:
    QString m_domain;
    long long m_code = 0;
    QString m_message;
    std::shared_ptr<const TesselError> m_underlying;
};

/// The application's thrown error: carries the message the user sees.
class TesselUserError : public std::exception
{
public:
    explicit TesselUserError(QString message);
    explicit TesselUserError(const TesselError &error);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};
