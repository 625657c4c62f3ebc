// Transparent huge pages for the client's heap. The software GL driver allocates its frame and
// texture buffers with malloc, tens of megabytes at start-up, and on a virtual machine every fresh
// 4 KiB page is a costly fault. glibc backs its heap with huge pages when its tunable
// glibc.malloc.hugetlb is 1, but reads tunables only when a process starts.
#pragma once

namespace client::huge_pages {

// When the environment does not mention the tunable yet, adds glibc.malloc.hugetlb=1 to
// GLIBC_TUNABLES and starts this program again in the same process, with the same arguments.
// Returns when there is nothing to do (the tunable is set, by us or by the user, or this is not
// glibc on Linux) or when the program could not be started again; the environment is then as it was.
void relaunch_with_huge_pages(char** argv);

}  // namespace client::huge_pages
