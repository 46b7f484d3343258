/* A .COM program: one flat image that DOS loads at offset 100h of its segment. Code, constants,
   data and the zeroed data share that 64 KB segment with the stack, which grows down from its
   top. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs before main but the start-up code: no constructors. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors need running before main; this start-up code runs none")
ASSERT(__bss_end <= 0xC000, "image and data leave less than 16 KB of the segment for the stack")
