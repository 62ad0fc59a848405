/* Linked into every program of the sanitizer builds (cmake/VekStartPages.cmake):
 * lets the program's zero-initialised data take transparent huge pages before
 * the sanitizer's run-time starts. That run-time keeps megabytes of tables
 * there (ThreadSanitizer's state, the sanitizers' stack store); ThreadSanitizer
 * clears its table at start and LeakSanitizer reads all of it at exit, one page
 * fault per 4 KiB page otherwise, and a page fault is dear on a virtual machine
 * (docs/ARCHITECTURE.md, "The CI run"). The kernel here gives huge pages only on
 * request (madvise). Runs from .preinit_array, placed before the sanitizer's own
 * entry by the link's symbol order, so it is compiled without sanitizers and
 * calls the kernel directly. A failed request changes nothing. */
#define _GNU_SOURCE
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char __bss_start[], _end[];

static void vek_start_pages(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;
    const uintptr_t huge = (uintptr_t)2 << 20;
    uintptr_t begin = ((uintptr_t)__bss_start + huge - 1) & ~(huge - 1);
    uintptr_t end = (uintptr_t)_end & ~(huge - 1);
    if (end > begin)
        syscall(SYS_madvise, (void *)begin, (size_t)(end - begin), MADV_HUGEPAGE);
}

__attribute__((section(".preinit_array"), used)) static void (*const vek_start_pages_entry)(int, char **, char **) =
    vek_start_pages;
