#include "TesselApp/Help/UpdateChecker.h"

#include "TesselApp/Help/StandInUpdateChecker.h"

namespace {

std::shared_ptr<UpdateChecker> &slot()
{
    static std::shared_ptr<UpdateChecker> checker = std::make_shared<StandInUpdateChecker>();
    return checker;
}

} // namespace

UpdateChecker &UpdateChecker::shared()
{
    return *slot();
}

void UpdateChecker::setShared(std::shared_ptr<UpdateChecker> checker)
{
    slot() = checker ? std::move(checker) : std::make_shared<StandInUpdateChecker>();
}
