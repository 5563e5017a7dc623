#include "common/program_pages_posix.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace {

// The program comes first among the loaded objects: its segments that are never written. The
// libraries' pages are left to fault in: more of them go unused.
int mapReadOnlySegments(dl_phdr_info* program, std::size_t, void*) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (int i = 0; i < program->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = program->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) {
            continue;
        }
        const std::uintptr_t start = (program->dlpi_addr + segment.p_vaddr) & ~(page - 1);
        const std::uintptr_t end = program->dlpi_addr + segment.p_vaddr + segment.p_memsz;
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    }
    return 1;
}

}  // namespace

void MapProgramAhead() {
    ::dl_iterate_phdr(mapReadOnlySegments, nullptr);
}
