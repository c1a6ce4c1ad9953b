# Build for MS-DOS 3.3 or later on an 80386 or later, with clang and GNU ld:
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/msdos.cmake
#   cmake --build build-dos
#
# leaves build-dos/blurbit.exe, a small-model MZ executable: one code
# segment, and one 64 KiB segment for the data, the zeroed data and the
# stack.  Clang's 16-bit mode (-m16) runs 80386 instructions with 16-bit
# addressing, so every pointer is an offset in that one data segment and
# every function address an offset in the code segment.  There is no C
# library: the start-up code, the few string functions the program uses and
# the int 21h calls are our own (src/platform/*-dos.*), and the headers the
# program includes come from src/platform/include-dos and clang itself.
#
# The linker script (src/platform/blurbit-dos.ld) writes the 32-byte MZ
# header itself and refuses, at link time, a data segment that does not fit.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(BLURBIT_MSDOS ON)

find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
find_program(BLURBIT_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(BLURBIT_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .exe)
# A test program can't be linked before the start-up code exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(_dos_platform ${CMAKE_CURRENT_LIST_DIR}/../src/platform)
# -nostdlibinc keeps clang's own freestanding headers (stdint.h, stddef.h)
# and drops the host's C library headers.
string(CONCAT CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -ffreestanding -nostdlibinc -nostdinc++ "
  "-isystem ${_dos_platform}/include-dos "
  "-ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-pic "
  "-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector "
  "-DBLURBIT_MSDOS")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")

# Link to ELF with the script, then keep the loaded bytes (the header, the
# code and the data) as the .exe.  The map beside it shows where each byte
# went.  --no-check-sections: the code and the data both start at offset 0,
# each in its own segment.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${BLURBIT_DOS_LD} -m elf_i386 --no-check-sections --gc-sections -T ${_dos_platform}/blurbit-dos.ld -Map <TARGET>.map <OBJECTS> <LINK_LIBRARIES> -o <TARGET>.elf"
  "${BLURBIT_DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")

# Nothing runs the tests on this host: they need a C++ library.
set(BUILD_TESTING OFF CACHE BOOL "The unit tests need a hosted C++ library")
