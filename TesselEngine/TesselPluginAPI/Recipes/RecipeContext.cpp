/*
 * Defines the interface's one virtual that is not pure, its destructor, so the vtable is emitted
 * here.
 */
#include "RecipeContext.h"

RecipeContext::~RecipeContext() = default;
