# Cross build for 64-bit ARM (Raspberry Pi OS 64-bit, Bela Gem, other arm64
# boards) with Debian's g++-aarch64-linux-gnu, against the same m_pd.h as the
# native build. The in-process tests run under qemu-user.
set(ORBALIB_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
