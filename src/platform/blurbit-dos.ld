/* The layout of blurbit.exe for MS-DOS, small model.
 *
 * The file is a 32-byte MZ header, the code, then the initialised data.
 * The code is linked at offset 0 of its segment (CS), the data at offset 0
 * of the data segment, which lies right after the code: the start-up code
 * works it out from CS and the code's size in paragraphs, so the header
 * needs no relocations.  The zeroed data and the stack follow the data in
 * the same segment; DOS gives them the memory that the header asks for.
 *
 * Everything in the data segment must fit in 64 KiB (less a little, so that
 * the stack pointer never wraps): whatever does not is a link error here,
 * never an overflow when the program runs.
 */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain (a list line's existence test) takes under 1 KiB
 * (clang -fstack-usage); the rest is for the interrupt handlers of the BIOS
 * and of resident programs, which run on whatever stack is in use. */
__stack_size = 4096;
/* The highest stack pointer that keeps the upper half of ESP zero while
 * 16-bit pushes move it. */
__data_segment_limit = 0xFFF0;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                  /* "MZ" */
    SHORT(__file_bytes % 512)                      /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)              /* pages of 512 bytes */
    SHORT(0)                                       /* no relocations */
    SHORT(2)                                       /* header paragraphs */
    SHORT(__extra_paragraphs)                      /* memory after the file: */
    SHORT(__extra_paragraphs)                      /*   no more, no less */
    SHORT(__code_paragraphs)                       /* SS: the data segment */
    SHORT(__stack_top)                             /* SP */
    SHORT(0)                                       /* checksum */
    SHORT(_start)                                  /* IP */
    SHORT(0)                                       /* CS */
    SHORT(0x1C)                                    /* relocation table */
    SHORT(0)                                       /* overlay */
    LONG(0)                                        /* to 32 bytes */
  }

  .text 0 : AT(0x20)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  .data 0 : AT(0x20 + SIZEOF(.text))
  {
    *(.rodata .rodata.*)
    *(.data.rel.ro .data.rel.ro.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __file_bytes = 0x20 + SIZEOF(.text) + SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }

  .stack (NOLOAD) :
  {
    . += __stack_size;
    __stack_top = .;
  }
  __extra_paragraphs = (__stack_top - SIZEOF(.data)) / 16;

  /DISCARD/ :
  {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    *(.fini_array .fini_array.*)
  }
}

ASSERT(__stack_top <= __data_segment_limit,
       "blurbit.exe: the data, the zeroed data and the stack do not fit in one 64 KiB segment")
ASSERT(SIZEOF(.text) <= 0x10000, "blurbit.exe: the code does not fit in one 64 KiB segment")
