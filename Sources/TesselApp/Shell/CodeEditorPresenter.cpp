/*
 * Holds the installed presenter in one atomic pointer, which guards the pointer itself but not the
 * presenter's lifetime.
 */
#include "TesselApp/Shell/CodeEditorPresenter.h"

#include <atomic>

namespace {
std::atomic<CodeEditorPresenter *> installedPresenter{nullptr};
} // namespace

CodeEditorPresenter::~CodeEditorPresenter() = default;

CodeEditorPresenter *CodeEditorPresenter::installed()
{
    return installedPresenter.load();
}

void CodeEditorPresenter::install(CodeEditorPresenter *presenter)
{
    installedPresenter.store(presenter);
}
