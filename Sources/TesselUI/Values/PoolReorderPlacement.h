#pragma once

/// Where a dragged pool row goes relative to the row it is dropped on.
enum class PoolReorderPlacement { before, after, into };
