# orbazoom~ takes a square root of 1 - u^2 per sample, never of a negative
# number: without errno to set, the compiler can do it several samples at a
# time (the same IEEE square root, the same samples).
set_source_files_properties(${ORBALIB_OBJECT_DIR}/orbazoom.cpp PROPERTIES COMPILE_OPTIONS -fno-math-errno)
