/* A .COM image: code, data and stack in one 64 KB segment, loaded at 100h. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*) .init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __stack_bottom = .;
    /* Frames are at most about 300 bytes and calls go a dozen or so deep,
       a fatal error report with the exit procedure inside it the deepest. */
    . += 6144;
    __stack_top = .;
    __bss_end = .;
  }
  __image_paragraphs = (__bss_end + 15) / 16;
  /* SP wraps at 64 KB; the top must stay below it. */
  ASSERT(__stack_top <= 0xFFF0, "the program does not fit in one 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
