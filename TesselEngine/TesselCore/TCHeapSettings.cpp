#include "TCHeapSettings.h"

#include <malloc.h>

void TCKeepFreedHeapForReuse()
{
    mallopt(M_MMAP_THRESHOLD, int(TCHeapSettings::mappedBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::keptFreeBytes));
}
