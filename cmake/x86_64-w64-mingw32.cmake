# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, g++-mingw-w64-x86-64-posix: std::thread and std::mutex need it),
# against the same m_pd.h as the native build. The in-process tests run
# under Wine, in a prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORBALIB_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORBALIB_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORBALIB_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORBALIB_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORBALIB_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# m_pd.h and mysofa.h are the host's: the same API for every platform.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# Wine (Debian's wine64) runs what the build makes: gtest's test discovery
# and ctest. Its prefix lives in the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
