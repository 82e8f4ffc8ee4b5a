/* The limit of a process: the kernel's exec, then exit at once, with no C library at all. */
void _start(void) {
#if defined(__x86_64__)
  __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
#elif defined(__aarch64__)
  __asm__ volatile("mov x8, #93\n\tmov x0, #0\n\tsvc #0");
#else
#error "no exit call written for this processor"
#endif
  for (;;) {
  }
}
