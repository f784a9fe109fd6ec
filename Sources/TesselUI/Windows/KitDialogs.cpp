/*
 * Holds the shared dialogs object in a function-local static that is never null: `install` puts
 * either the given object or a new cancelling one there, so `installed()` can dereference it
 * unchecked.
 */
#include "Windows/KitDialogs.h"

namespace {
class CancellingDialogs final : public KitDialogs
{
public:
    std::optional<QString> chooseFile(QWidget *, const QString &) override { return std::nullopt; }
    int alert(QWidget *, const QString &, const QString &, const QStringList &) override { return -1; }
};

std::shared_ptr<KitDialogs> &current()
{
    static std::shared_ptr<KitDialogs> dialogs = std::make_shared<CancellingDialogs>();
    return dialogs;
}
} // namespace

KitDialogs &KitDialogs::installed()
{
    return *current();
}

void KitDialogs::install(std::shared_ptr<KitDialogs> dialogs)
{
    current() = dialogs ? std::move(dialogs) : std::make_shared<CancellingDialogs>();
}
