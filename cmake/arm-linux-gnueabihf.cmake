# Cross build for 32-bit ARM with hardware floats (Raspberry Pi OS 32-bit,
# Bela, other armv7 boards) with Debian's g++-arm-linux-gnueabihf, against
# the same m_pd.h as the native build.
set(ORBALIB_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
