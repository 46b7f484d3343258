// Start-up of a .COM program. DOS loads the image at offset 100h of a segment of its own, points
// CS, DS, ES and SS at it and SP near its top, and jumps to the first byte: _start, which the
// linker script places there.
//
// Before main: the direction flag cleared (the compiler's string instructions count upward), the
// high halves of ESP and EBP cleared (32-bit code addresses the stack through them), the
// uninitialised data zeroed, and the FPU reset with all exceptions masked, precision control at
// 53 bits and rounding to nearest even, so that x87 arithmetic gives the results of IEEE double
// arithmetic (RoundToInt32 in core/arith.h needs both; the DOS checks read the control word
// back). main is called with no command line (argc 0, argv null); its result is the exit code,
// through interrupt 21h function 4Ch.
__asm__(R"(
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    fninit
    fldcw fpu_control_word
    pushl $0
    pushl $0
    calll main
    movb $0x4c, %ah
    int $0x21

    .section .rodata
fpu_control_word:
    .word 0x027f
    .previous
)");
