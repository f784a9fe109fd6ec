#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

/// One custom script of the library.
struct CustomScript
{
    QString id;
    QString name;
    QString source;
    /// The declared parameters, one dictionary each.
    TCArray parameters;
    QDateTime modificationDate;

    bool declaresParameters() const { return !parameters.isEmpty(); }
};

/// The user's custom scripts. Until custom scripts are kept, the application's library is empty;
/// tests put in one of their own.
class CustomScriptLibrary
{
public:
    virtual ~CustomScriptLibrary() = default;

    /// The scripts, in the library's order.
    virtual QList<CustomScript> entries() const = 0;
    /// The first script with that id.
    virtual std::optional<CustomScript> load(const QString &id) const
    {
        for (const CustomScript &script : entries())
            if (script.id == id)
                return script;
        return std::nullopt;
    }

    /// The application-wide library; main thread.
    static std::shared_ptr<CustomScriptLibrary> shared() { return slot(); }
    /// Replaces it; none puts the empty library back.
    static void setShared(std::shared_ptr<CustomScriptLibrary> library);

private:
    static std::shared_ptr<CustomScriptLibrary> &slot();
};

namespace CustomScriptLibraryDetail {
class Empty final : public CustomScriptLibrary
{
public:
    QList<CustomScript> entries() const override { return {}; }
};
} // namespace CustomScriptLibraryDetail

inline std::shared_ptr<CustomScriptLibrary> &CustomScriptLibrary::slot()
{
    static std::shared_ptr<CustomScriptLibrary> library = std::make_shared<CustomScriptLibraryDetail::Empty>();
    return library;
}

inline void CustomScriptLibrary::setShared(std::shared_ptr<CustomScriptLibrary> library)
{
    if (!library)
        library = std::make_shared<CustomScriptLibraryDetail::Empty>();
    slot() = std::move(library);
}
