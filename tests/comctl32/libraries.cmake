# The tests make their bitmaps with gdi32's own constructor and read image lists' pixels.
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
