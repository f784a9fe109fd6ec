/*
 * Keeps the installed source in a function-local static, which exists from its first use, and asks
 * it afresh on each names() call.
 */
#include "TesselApp/Preferences/ShortcutFunctions.h"

#include <utility>

namespace {

std::function<QStringList()> &source()
{
    static std::function<QStringList()> installed;
    return installed;
}

} // namespace

void ShortcutFunctions::install(std::function<QStringList()> names)
{
    source() = std::move(names);
}

QStringList ShortcutFunctions::names()
{
    return source() ? source()() : QStringList();
}
