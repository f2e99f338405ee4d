# Cross build for 32-bit ARM with the hard-float ABI (Debian's armhf): the
# cross compiler from g++-arm-linux-gnueabihf and the :armhf -dev packages
# that multiarch installs under /usr/lib/arm-linux-gnueabihf. Test programs
# run through qemu-arm, so ctest works as on the host.
#   cmake -S . -B build/armhf --toolchain cmake/armhf-toolchain.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# Messages about missing libraries name the Debian packages of this architecture.
set(QUENDRILE_DEBIAN_ARCH armhf)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# g++ notes every std::vector iterator passed by value that GCC 7.1 passed
# differently; everything here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# Libraries, headers and package configurations from the armhf tree only;
# build tools from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")

# QUENDRILE_EMULATED tells tests with time bounds to allow for emulation.
find_program(QUENDRILE_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUENDRILE_QEMU_ARM};-E;QUENDRILE_EMULATED=1")
