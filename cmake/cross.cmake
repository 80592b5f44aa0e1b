# What both ARM toolchain files share: Debian's cross compiler for
# ORBALIB_TRIPLE, its libraries under /usr/ORBALIB_TRIPLE, and qemu-user to
# run what the build makes (gtest's test discovery, ctest).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ORBALIB_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORBALIB_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ORBALIB_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# m_pd.h is the host's /usr/include/pd one: Pd's API header is the same for
# every architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
string(REGEX REPLACE "-.*" "" ORBALIB_QEMU_ARCH ${ORBALIB_TRIPLE})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ORBALIB_QEMU_ARCH}-static -L /usr/${ORBALIB_TRIPLE})
