#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The background compiler of the document's Csound patch. Compiling is not here yet; the
/// requests are recorded.
class CsoundPreparer
{
public:
    struct Request
    {
        QString source;
        std::optional<QString> patchFileURL;
        QStringList includeDirs;
        friend bool operator==(const Request &, const Request &) = default;
    };
    void prepare(const Request &request) { requests.append(request); }
    QList<Request> requests;
};
